// Progress of long work on standard error: frames done, frames per second and the time left.
// On a terminal one line is rewritten in place; otherwise (a log, a pipe) a line is written
// every few seconds, so logs stay readable. Quiet progress writes nothing.
// Depends on nothing but the standard library.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace capture {

class Progress {
 public:
  // Seconds between lines when the output is not a terminal.
  static constexpr double kLogInterval = 5.0;

  // total: frames to do; out: where to write (null: nowhere); terminal: rewrite one line.
  Progress(int64_t total, std::FILE* out, bool terminal);
  // Progress on standard error, a terminal or not as it is; nowhere when quiet.
  static Progress ForStderr(int64_t total, bool quiet);

  // Records that `done` frames are finished at `seconds` since the start and writes a line when
  // one is due (at most ten a second on a terminal).
  void Update(int64_t done, double seconds);
  // Writes the closing line (and ends the rewritten line on a terminal).
  void Finish(int64_t done, double seconds);

  // The text of one line: "frame 120/250  24.0 fps  0:05 left".
  static std::string Line(int64_t done, int64_t total, double seconds);

 private:
  void Write(int64_t done, double seconds, bool last);

  int64_t total_;
  std::FILE* out_;
  bool terminal_;
  double lastWrite_ = -1.0;
};

}  // namespace capture
