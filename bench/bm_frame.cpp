// Frame benchmarks: one frame of an empty show, rendered and read back.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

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
    HostOptions options;
    options.headless = true;
    options.clock = &clock;
    options.playMusic = false;
    host = std::make_unique<Host>(options);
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
  if (!show.host->Device) {
    state.SkipWithError("no device");
    return;
  }
  std::vector<uint32_t> pixels(1024 * 768);
  int32_t time = 0;
  for (auto _ : state) {
    show.clock.SetDemoTime(time++);
    show.host->RenderFrame();
    show.host->Device->ReadPresentedFrame(pixels.data(), 1024, 768);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
