// The soundtrack player (see music_player.h).
#include "host/music_player.h"

// A mismatched mixer version leaves initialised_ false, so every later Load fails and Free closes
// nothing.
CBassPlayer::CBassPlayer(HWND) {
  if (audio::MixerVersionMatches()) initialised_ = audio::OpenOutput(kFrequency);
}

CBassPlayer::~CBassPlayer() { Free(); }

bool CBassPlayer::Load(const std::string& path) {
  if (!initialised_) return false;
  stream_ = audio::Music::Open(path);
  return stream_ != nullptr;
}

bool CBassPlayer::Play() {
  if (!stream_) return false;
  stream_->Play(true);
  return true;
}

// The stream is released before the output it plays on is closed; clearing initialised_ keeps the
// destructor's call after an explicit Free from closing the output twice.
void CBassPlayer::Free() {
  stream_.reset();
  if (initialised_) audio::CloseOutput();
  initialised_ = false;
}

void CBassPlayer::SetPosition(double seconds) {
  if (stream_) stream_->SetPosition(seconds);
}

void CBassPlayer::Pause(bool paused) {
  if (stream_) stream_->Pause(paused);
}
