// The soundtrack output over SDL2_mixer (see music.h).
#include "platform/audio/music.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/os/paths.h"

namespace audio {
namespace {

bool outputOpen = false;

}  // namespace

bool MixerVersionMatches() {
  const SDL_version* linked = Mix_Linked_Version();
  return linked && linked->major == SDL_MIXER_MAJOR_VERSION;
}

bool OpenOutput(int frequency) {
  if (outputOpen) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(frequency, AUDIO_S16SYS, 2, 2048) != 0) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  outputOpen = true;
  return true;
}

void CloseOutput() {
  if (!outputOpen) return;
  Mix_HaltMusic();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  outputOpen = false;
}

std::unique_ptr<Music> Music::Open(const std::string& name) {
  if (!outputOpen) return nullptr;
  // The file is read whole through the bounded reader, so a FIFO or a device never reaches the
  // mixer's own file opening; the mixer decodes from the bytes, which live as long as the music.
  std::vector<uint8_t> bytes;
  std::string error;
  if (!os::ReadFile(name, &bytes, &error) || bytes.empty() || bytes.size() > size_t{INT_MAX}) return nullptr;
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!source) return nullptr;
  // Freeing the music closes the source (freesrc 1), also when the load fails.
  Mix_Music* music = Mix_LoadMUS_RW(source, 1);
  if (!music) return nullptr;
  return std::unique_ptr<Music>(new Music(music, std::move(bytes)));
}

bool Decodes(const std::string& name) {
  const bool wasOpen = outputOpen;
  if (!wasOpen) {
    // The mixer opens music only for an open output; the check's output is the silent driver.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const bool opened = OpenOutput(44100);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!opened) return false;
  }
  // Opening the music reads the stream's header and decodes its first frames.
  const bool decodes = Music::Open(name) != nullptr;
  if (!wasOpen) CloseOutput();
  return decodes;
}

Music::~Music() {
  // Freeing playing music halts it first; the bytes it decodes from go after it.
  if (outputOpen) Mix_FreeMusic(static_cast<Mix_Music*>(music_));
}

bool Music::Play(bool loop) { return Mix_PlayMusic(static_cast<Mix_Music*>(music_), loop ? -1 : 1) == 0; }

void Music::SetPosition(double seconds) {
  const double length = Mix_MusicDuration(static_cast<Mix_Music*>(music_));
  if (length > 0.0) seconds = std::fmod(seconds, length);
  if (seconds > 0.0) Mix_SetMusicPosition(seconds);
}

void Music::Pause(bool paused) {
  if (paused)
    Mix_PauseMusic();
  else
    Mix_ResumeMusic();
}

}  // namespace audio
