// CBassPlayer: plays the soundtrack in a loop from just before the first frame until shutdown.
// Every failure is silent: the show runs on without music.
// Depends on: platform/audio, platform/d3d (window handle type).
#pragma once
#include <memory>
#include <string>

#include "platform/audio/music.h"
#include "platform/d3d/types.h"

class CBassPlayer {
 public:
  // Output frequency and flags the player asks for.
  static constexpr int kFrequency = 44100;

  // Checks the mixer's version and opens the default output; records whether that worked.
  explicit CBassPlayer(HWND window);
  virtual ~CBassPlayer();

  // Opens the whole file as the stream. False when the output is not set up or the file cannot
  // be opened.
  bool Load(const std::string& path);
  // Whether the file opens and its first frames decode as Load would take them, without a sound
  // and without a player (the author's check).
  static bool Decodes(const std::string& path) { return audio::Decodes(path); }
  // Starts the stream, looping. False when there is no stream.
  bool Play();
  // Forgets the stream and closes the output; a second call finds nothing to free.
  void Free();

  // Not virtual, for the debug playback keys: whether the output is set up, moving the playing
  // stream to a time in seconds, holding it and letting it go on.
  bool Ready() const { return initialised_; }
  void SetPosition(double seconds);
  void Pause(bool paused);

 private:
  std::unique_ptr<audio::Music> stream_;
  bool initialised_ = false;
};
