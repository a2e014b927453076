// The soundtrack output: open the default audio device, play one music file from its start in a
// loop, free. Decoding and mixing run on the mixer library's own threads.
// Depends on: SDL2, SDL2_mixer, platform/os (paths).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace audio {

// True when the linked mixer library has the major version this program was built against.
bool MixerVersionMatches();

// Opens the default output device at the frequency (stereo, 16-bit). False on failure.
bool OpenOutput(int frequency);
// Closes the output device and forgets everything playing; harmless when not open.
void CloseOutput();

// Whether the music file (name as written in the script) opens and its first frames decode, through
// the same reader and decoder as a play, without a sound: the author's check of a soundtrack. When
// no output is open, one that plays nowhere is opened for the test and closed after it.
bool Decodes(const std::string& name);

// One music file, decoded while it plays.
class Music {
 public:
  // Reads the whole file (name as written in the script) through the bounded whole-file reader;
  // null when missing, not a regular file, past DEMO_MAX_ENTRY_BYTES or undecodable, or when no
  // output is open.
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
  Music(void* music, std::vector<uint8_t> bytes) : music_(music), bytes_(std::move(bytes)) {}
  void* music_;                 // Mix_Music, decoding from bytes_
  std::vector<uint8_t> bytes_;  // the whole file, kept while the music lives
};

}  // namespace audio
