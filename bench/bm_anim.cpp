// Loading a sprite animation: an archive of 100 LZSS-packed frame images and its event table,
// made by code once, loaded into an event table (decode, image decode, texture upload) per
// iteration on a headless device.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "anim/archive_writer.h"
#include "anim/event.h"
#include "anim/event_format.h"
#include "anim/filesystem.h"
#include "platform/d3d/device.h"
#include "platform/window/headless_device.h"
#include "platform/window/window.h"
#include "tools/content/image_files.h"

namespace {

constexpr int kFrames = 100;
constexpr int kSize = 64;

// A 24-bit BMP of a disc whose colour follows the frame number.
std::vector<uint8_t> FrameImage(int frame) {
  const uint32_t colour = 200u << 16 | uint32_t(255 - frame * 2) << 8 | uint32_t(frame * 2);
  return fixtures::Bmp24(kSize, kSize, fixtures::Sample(kSize, kSize, [&](int x, int y) {
    const int dx = x - kSize / 2, dy = kSize / 2 - 1 - y;
    return dx * dx + dy * dy < (kSize / 2 - 4) * (kSize / 2 - 4) ? colour : 0u;
  }));
}

// Writes the animation archive into the file; false when it cannot be made.
bool WriteAnimationArchive(const std::string& path) {
  EventTableRecord table;
  table.imageCount = kFrames;
  EventRecord event;
  event.name = "spin";
  for (int i = 0; i < kFrames; ++i) event.frames.push_back({i * 4, 100, i, 0, "", ""});
  table.events.push_back(event);
  std::vector<PackedEntry> entries;
  const std::vector<uint8_t> evt = WriteEventTable(table);
  entries.push_back(PackEntry("anim.evt", kMethodLzss, evt));
  for (int i = 0; i < kFrames; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "anim.%03d", i);
    const std::vector<uint8_t> image = FrameImage(i);
    entries.push_back(PackEntry(name, kMethodLzss, image));
  }
  std::vector<uint8_t> archive;
  std::string error;
  if (!BuildArchive(entries, archive, error)) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  return static_cast<bool>(out);
}

void BM_AnimArchiveLoad(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "demo-bench-anim.pak").string();
  window::HeadlessDevice headless;
  if (!headless.Create(256, 256, D3DFMT_X8R8G8B8, false) || !WriteAnimationArchive(path)) {
    state.SkipWithError("no device or archive");
    return;
  }
  Ref<IDirect3DDevice8>& device = headless.device;
  for (auto _ : state) {
    CEventEVT table(path.c_str(), "anim.evt", device.get());
    benchmark::DoNotOptimize(table.iGetImageCount());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  std::filesystem::remove(path);
}
BENCHMARK(BM_AnimArchiveLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
