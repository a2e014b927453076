// Progress lines (see progress.h).
#include "tools/capture/progress.h"

#include <unistd.h>

#include <cmath>

namespace capture {

Progress::Progress(int64_t total, std::FILE* out, bool terminal) : total_(total), out_(out), terminal_(terminal) {}

Progress Progress::ForStderr(int64_t total, bool quiet) {
  return Progress(total, quiet ? nullptr : stderr, !quiet && isatty(fileno(stderr)) == 1);
}

std::string Progress::Line(int64_t done, int64_t total, double seconds) {
  const double rate = seconds > 0.0 ? done / seconds : 0.0;
  char text[128];
  int length = std::snprintf(text, sizeof text, "frame %lld/%lld  %.1f fps", static_cast<long long>(done),
                             static_cast<long long>(total), rate);
  if (rate > 0.0 && done < total) {
    const long long left = std::llround((total - done) / rate);
    std::snprintf(text + length, sizeof text - length, "  %lld:%02lld left", left / 60, left % 60);
  }
  return text;
}

void Progress::Update(int64_t done, double seconds) {
  if (!out_) return;
  const double interval = terminal_ ? 0.1 : kLogInterval;
  if (lastWrite_ >= 0.0 && seconds - lastWrite_ < interval) return;
  // The first line waits for a measured rate, except on a terminal where it shows at once.
  if (lastWrite_ < 0.0 && !terminal_ && seconds < kLogInterval) return;
  Write(done, seconds, false);
}

void Progress::Finish(int64_t done, double seconds) {
  if (out_) Write(done, seconds, true);
}

void Progress::Write(int64_t done, double seconds, bool last) {
  lastWrite_ = seconds;
  const std::string line = Line(done, total_, seconds);
  if (terminal_)
    std::fprintf(out_, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
  else
    std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

}  // namespace capture
