// The soak run (see soak.h).
#include "tools/soak/soak.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"

namespace soak {

namespace {

// Resident set size of this process in KiB, from /proc/self/statm, after the allocator has handed
// its free pages back (so only memory still in use counts); 0 when unreadable.
long ResidentKiB() {
  malloc_trim(0);
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const bool ok = std::fscanf(f, "%ld %ld", &size, &resident) == 2;
  std::fclose(f);
  return ok ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Bytes the allocator has handed out and not had back: growth here is the program's own memory.
long HeapKiB() { return static_cast<long>(mallinfo2().uordblks / 1024); }

// One whole show: start-up, every step-th hundredth up to the end time, shutdown. False when the
// show does not start.
bool PlayOnce(int32_t step) {
  os::ResetMessages();
  ManualClockSource clock;
  Host host(HostOptions::Offline(&clock));
  if (!host.StartUp() || os::QuitPending()) return false;
  host.StartTick = ManualClockSource::kStart;
  for (int32_t t = 0; t <= host.settings.EndTime; t += step) {
    clock.SetDemoTime(t);
    host.RenderFrame();
  }
  host.Shutdown();
  return true;
}

}  // namespace

int Soak(const SoakRequest& request, const std::function<int(const std::string& reason)>& refuse) {
  std::error_code ec;
  std::filesystem::current_path(request.dir, ec);
  if (ec) return refuse("cannot enter " + request.dir);
  os::SetHeadlessMessages(true);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::ratio<60>>(request.minutes));
  long first = 0, highest = 0, firstHeap = 0;
  int loop = 0;
  do {
    const Clock::time_point start = Clock::now();
    if (!PlayOnce(request.step)) {
      std::fprintf(stderr, "demo-soak: the show does not start\n");
      return 1;
    }
    const long rss = ResidentKiB();
    if (++loop == 1) first = rss;
    highest = std::max(highest, rss);
    const long heap = HeapKiB();
    if (loop == 1) firstHeap = heap;
    std::printf("loop %d  %.1f s  resident %ld KiB (%+ld since loop 1)  heap in use %ld KiB (%+ld)\n", loop,
                std::chrono::duration<double>(Clock::now() - start).count(), rss, rss - first, heap, heap - firstHeap);
    std::fflush(stdout);
  } while (Clock::now() < end);
  const bool grew = highest > first + request.slackKiB;
  std::printf("%s: %d loops, resident after loop 1 %ld KiB, highest later %ld KiB (allowance %ld KiB)\n",
              grew ? "FAIL" : "ok", loop, first, highest, static_cast<long>(request.slackKiB));
  return grew ? 1 : 0;
}

}  // namespace soak
