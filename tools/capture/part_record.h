// What a part of a split video records about itself, so that a join can check that parts belong
// together: which frames of which capture it holds (part K of N, frames first..end of count), the
// show (a hash of its script) and every setting that shapes the pictures. Written as one line
// into the video's comment tag and read back from it.
// Depends on nothing but the standard library.
#pragma once
#include <cstdint>
#include <string>

namespace capture {

struct PartRecord {
  int part = 0, parts = 0;
  int64_t first = 0, end = 0, count = 0;  // frames [first, end) of count
  std::string show;                       // hash of the show's script, hexadecimal
  int32_t from = 0, to = 0;               // the whole capture's DemoTimes
  int fps = 0, width = 0, height = 0, samples = 1;
  bool overlay = true;
  int crf = -1;
  std::string preset;
  std::string codec;  // the video codec, so that a join writes a container that can hold it

  // The line stored in the part: "demo-render part 0/3 frames 0-40/120 show ... ".
  std::string Text() const;
  // Reads a line written by Text (as ffmpeg hands it back). False when it is not one.
  bool Parse(const std::string& text);
  // Whether two records are parts of one capture (all but the part and its frames agree).
  bool SameCapture(const PartRecord& other) const;
};

// A hash of a file's bytes (64-bit FNV-1a), hexadecimal; empty when it cannot be read.
std::string FileHash(const std::string& path);

}  // namespace capture
