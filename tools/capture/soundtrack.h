// The soundtrack of a video, placed by sample count: ffmpeg decodes the show's MP3 once into a
// WAV file of 32-bit float samples (its decoder drops the encoder's start and end padding), and
// the track is looped and cut here in whole samples, from the sample of the video's first
// DemoTime for exactly the video's length. Timestamps play no part, so the music stays on its
// frames after any number of loops and from any start.
// Depends on: POSIX (file descriptors), os paths.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// The decoded track: sample frames of `channels` 32-bit floats at `rate` per second.
struct PcmTrack {
  int rate = 0;
  int channels = 0;
  int64_t dataOffset = 0;  // where the samples start in the WAV file
  int64_t length = 0;      // sample frames in one pass of the track
};

// The show's soundtrack, data\demo.mp3 in the current folder, as an absolute path; empty when
// there is none (said on standard error unless quiet: the video then has no sound).
std::string ShowSoundtrack(bool quiet);

// The argument vector that decodes `mp3` into a float WAV file `wav`. The input is read as MP3
// and as a plain local file only, whatever its name or content says (a playlist named like the
// soundtrack cannot pull other files in).
std::vector<std::string> DecodeArguments(const std::string& program, const std::string& mp3, const std::string& wav);

// Reads the header of a float WAV file as ffmpeg writes it (plain or extensible format, any
// chunks before the samples). False with a reason for anything else.
bool ReadPcmTrack(int fd, PcmTrack* track, std::string* error);

// Sample frame of DemoTime `time` (hundredths of a second) and the number of sample frames of
// `frames` video frames at `fps`, both to the nearest sample.
int64_t SampleAt(int32_t time, int rate);
int64_t SamplesOf(int64_t frames, int fps, int rate);

// Writes `count` sample frames of the looped track, starting at sample frame `start` (any
// value: taken modulo the track's length), from the WAV file `wav` into `out` as raw float
// samples. False with a reason.
bool WriteLooped(int wav, const PcmTrack& track, int64_t start, int64_t count, int out, std::string* error);

}  // namespace capture
