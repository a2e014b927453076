// Frame benchmarks: one frame of an empty show, rendered and read back; the time from start-up to
// the first presented picture of the sample show against an empty show.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "first_picture.h"
#include "host/host.h"
#include "platform/os/dialogs.h"

namespace {

// A headless host on an empty show in a scratch folder, with a clock the benchmark sets.
struct EmptyShow {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "demo-bench-empty-show";
  ManualClockSource clock;
  std::unique_ptr<Host> host;

  EmptyShow() {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "demo.ini") << "<DEMO> SHOW <SCREEN> 1024 768 AUTO 3 <END> 1000000 </DEMO>\n";
    std::filesystem::current_path(dir);
    os::SetHeadlessMessages(true);
    host = std::make_unique<Host>(HostOptions::Offline(&clock));
    host->StartUp();
    host->StartTick = ManualClockSource::kStart;
  }
  ~EmptyShow() {
    host.reset();
    std::filesystem::current_path(previous);
  }
};

void BM_EmptyFrame(benchmark::State& state) {
  EmptyShow show;
  if (!show.host->Device()) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint32_t> pixels(1024 * 768);
  int32_t time = 0;
  for (auto _ : state) {
    show.clock.SetDemoTime(time++);
    show.host->RenderFrame();
    show.host->Device()->ReadPresentedFrame(pixels.data(), 1024, 768);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sample show against an empty show of the same screen, alternately, each from a fresh host.
// The benchmark's time is the sample show's; sample_vs_empty is the ratio of the two.
void BM_FirstFrame(benchmark::State& state) {
  const std::filesystem::path sample = DEMO_SAMPLE_SHOW_DIR;
  if (!std::filesystem::exists(sample / "demo.ini")) {
    state.SkipWithError("the sample show is not built (target sample_show)");
    return;
  }
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "demo-bench-first-frame";
  std::filesystem::create_directories(empty);
  std::ofstream(empty / "demo.ini") << "<DEMO> DEBUG <SCREEN> 800 600 AUTO 3 <END> 1200 </DEMO>\n";
  os::SetHeadlessMessages(true);
  // One start of each, untimed: the first host of the process also loads the GL driver, which
  // would count against whichever show came first.
  if (benchshow::TimeToFirstPicture(sample) < 0 || benchshow::TimeToFirstPicture(empty) < 0) {
    state.SkipWithError("start-up failed");
    return;
  }
  double sampleSeconds = 0, emptySeconds = 0;
  bool sampleFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool isSample = (k == 0) == sampleFirst;
      const double s = benchshow::TimeToFirstPicture(isSample ? sample : empty);
      if (s < 0) {
        state.SkipWithError("start-up failed");
        return;
      }
      (isSample ? sampleSeconds : emptySeconds) += s;
      if (isSample) state.SetIterationTime(s);
    }
    sampleFirst = !sampleFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["sample_ms"] = 1000.0 * sampleSeconds / n;
  state.counters["empty_ms"] = 1000.0 * emptySeconds / n;
  state.counters["sample_vs_empty"] = sampleSeconds / emptySeconds;
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
