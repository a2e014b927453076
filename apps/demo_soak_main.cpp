// demo-soak: plays a show headless again and again, a new host each loop, and reports the resident
// memory after every loop. Fails (status 1) when a later loop ends with more resident memory than
// the first one did, beyond a small allowance for the allocator's own bookkeeping.
//   demo-soak [--dir DIR] [--minutes M] [--step S] [--slack-kib K]
// Depends on: host (the whole show), platform/os (messages).
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/program_info.h"
#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"

namespace {

const char kUsage[] =
    "usage: demo-soak [--dir DIR] [--minutes M] [--step S] [--slack-kib K]\n"
    "Plays the show in DIR (default: the current folder) headless again and again for M minutes\n"
    "(default 1), every S hundredths (default 4), and fails when the resident memory after a later\n"
    "loop passes that after the first by more than K KiB (default 4096).\n";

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

int main(int argc, char** argv) {
  std::string dir = ".";
  double minutes = 1.0;
  int32_t step = 4;
  long slackKiB = 4 * 1024;
  if (AnswerHelpOrVersion(std::vector<std::string>(argv + 1, argv + argc), "demo-soak", kUsage)) return 0;
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "demo-soak: %s needs a value\n%s", arg.c_str(), kUsage);
      return 2;
    }
    if (arg == "--dir") dir = argv[i + 1];
    else if (arg == "--minutes") minutes = std::atof(argv[i + 1]);
    else if (arg == "--step") step = std::max(1, std::atoi(argv[i + 1]));
    else if (arg == "--slack-kib") slackKiB = std::atol(argv[i + 1]);
    else {
      std::fprintf(stderr, "demo-soak: unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  std::error_code ec;
  std::filesystem::current_path(dir, ec);
  if (ec) {
    std::fprintf(stderr, "demo-soak: cannot enter %s\n", dir.c_str());
    return 2;
  }
  os::SetHeadlessMessages(true);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point end =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::ratio<60>>(minutes));
  long first = 0, highest = 0, firstHeap = 0;
  int loop = 0;
  do {
    const Clock::time_point start = Clock::now();
    if (!PlayOnce(step)) {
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
  const bool grew = highest > first + slackKiB;
  std::printf("%s: %d loops, resident after loop 1 %ld KiB, highest later %ld KiB (allowance %ld KiB)\n",
              grew ? "FAIL" : "ok", loop, first, highest, slackKiB);
  return grew ? 1 : 0;
}
