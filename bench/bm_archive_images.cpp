// Start-up with many archive images: shows of 100 and of 1,000 <XIMAGE> layers, each a distinct
// small PNG of demo.bin loaded while the script is read, started alternately from a fresh host to
// their first frame. Start-up linear in the number of images gives a ratio near 10 (less, as both
// shows share the fixed cost of a start); a lookup that walks the archive's directory per image
// gives far more.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "first_picture.h"
#include "platform/os/dialogs.h"
#include "platform/os/settings.h"
#include "tools/content/image_files.h"
#include "tools/content/zip_writer.h"

namespace {

// A show folder of n archive images: demo.bin holds img0.png ... and the script shows each one.
std::filesystem::path MakeShow(int n) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("demo-bench-ximages-" + std::to_string(n));
  std::filesystem::create_directories(dir);
  std::vector<ziptool::Entry> entries;
  std::string script = "<DEMO> SHOW <SCREEN> 800 600 AUTO 3 <END> 1000000\n";
  for (int i = 0; i < n; ++i) {
    const std::string name = "img" + std::to_string(i) + ".png";
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i) * 2654435761u >> 8;
    entries.emplace_back(name, fixtures::PngRgba(4, 4, std::vector<uint32_t>(16, colour)));
    script += "<XIMAGE> " + name + "\n" + std::to_string(i % 700) + " 10 100 100\n0 0 0 0\n0 0 0\n0\n1000000\n0\nNOFADE\n";
  }
  script += "</DEMO>\n";
  if (!ziptool::WriteArchive((dir / "demo.bin").string(), entries, os::ArchivePassword())) return {};
  std::ofstream(dir / "demo.ini") << script;
  return dir;
}

void BM_ArchiveImagesStartUp(benchmark::State& state) {
  const std::filesystem::path small = MakeShow(100), large = MakeShow(1000);
  os::SetHeadlessMessages(true);
  // One untimed start of each: the first host of the process also loads the GL driver.
  if (small.empty() || large.empty() || benchshow::TimeToFirstPicture(small) < 0 ||
      benchshow::TimeToFirstPicture(large) < 0) {
    state.SkipWithError("start-up failed");
    return;
  }
  double smallSeconds = 0, largeSeconds = 0;
  bool largeFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool isLarge = (k == 0) == largeFirst;
      const double s = benchshow::TimeToFirstPicture(isLarge ? large : small);
      if (s < 0) {
        state.SkipWithError("start-up failed");
        return;
      }
      (isLarge ? largeSeconds : smallSeconds) += s;
      if (isLarge) state.SetIterationTime(s);
    }
    largeFirst = !largeFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["images1000_ms"] = 1000.0 * largeSeconds / n;
  state.counters["images100_ms"] = 1000.0 * smallSeconds / n;
  state.counters["large_vs_small"] = largeSeconds / smallSeconds;  // 10 for start-up linear in the images
}
BENCHMARK(BM_ArchiveImagesStartUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

}  // namespace
