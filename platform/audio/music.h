// The soundtrack output: open the default audio device, play one music file from its start in a
// loop, free. Decoding and mixing run on the mixer library's own threads.
// Depends on: SDL2, SDL2_mixer, platform/os (paths).
#pragma once
#include <memory>
#include <string>

namespace audio {

// True when the linked mixer library has the major version this program was built against.
bool MixerVersionMatches();

// Opens the default output device at the frequency (stereo, 16-bit). False on failure.
bool OpenOutput(int frequency);
// Closes the output device and forgets everything playing; harmless when not open.
void CloseOutput();

// One music file, decoded while it plays.
class Music {
 public:
  // Opens the whole file (name as written in the script); null when missing or undecodable, or
  // when no output is open.
  static std::unique_ptr<Music> Open(const std::string& name);
  ~Music();
  // Starts from the beginning; looping starts it again at its end. False when it cannot play.
  bool Play(bool loop);
  // Moves the playing music to a time in seconds; past its end, a looping track is placed where
  // the loop would be by then.
  void SetPosition(double seconds);
  // Holds the music where it is, or lets it go on.
  void Pause(bool paused);

 private:
  explicit Music(void* music) : music_(music) {}
  void* music_;  // Mix_Music
};

}  // namespace audio
