// Time to the first picture of a show (see first_picture.h).
#include "first_picture.h"

#include <chrono>

#include "host/host.h"

namespace benchshow {

double TimeToFirstPicture(const std::filesystem::path& dir) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  ManualClockSource clock;
  const HostOptions options = HostOptions::Offline(&clock);
  const auto start = std::chrono::steady_clock::now();
  double seconds = -1;
  {
    Host host(options);
    if (host.StartUp() && host.Device()) {
      if (host.Device()->Counters().presents == 0) {
        host.StartTick = ManualClockSource::kStart;
        host.RenderFrame();
      }
      const auto first = std::chrono::steady_clock::time_point(
          std::chrono::nanoseconds(host.Device()->Counters().firstPresentTime));
      seconds = std::chrono::duration<double>(first - start).count();
    }
  }
  std::filesystem::current_path(previous);
  return seconds;
}

}  // namespace benchshow
