// demo-bench's main: sets up the allocator as the programs do, then runs the benchmarks.
// `--default-heap` leaves glibc's own settings, to measure what the set-up changes: run the two
// forms one after the other several times (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/os/heap.h"

int main(int argc, char** argv) {
  bool defaultHeap = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--default-heap") == 0) defaultHeap = true;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  if (!defaultHeap) os::ConfigureHeap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("heap", defaultHeap ? "glibc defaults" : "configured");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
