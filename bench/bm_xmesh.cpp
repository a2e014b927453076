// Cost of loading a .x mesh: our loader (parse, vertices, buffers) against the model importer
// alone reading the same text from memory, as meshes were read before. The mesh is a 200 x 200
// quad grid with normals and texture coordinates written as a text .x file (about 4 MB). Each
// iteration runs both, in alternating order, timing real and process CPU time of each.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>

#include "platform/d3dx/mesh.h"
#include "platform/window/headless_device.h"
#include "tools/content/x_writer.h"

namespace {

std::string GridText() {
  constexpr int kSide = 200;
  xfile::Mesh m;
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) {
      const float fx = x / float(kSide), fy = y / float(kSide);
      m.positions.push_back({fx * 2 - 1, fy * 2 - 1, 0.25f * fx * fy});
      m.normals.push_back({0.1f * fx, 0.1f * fy, -1});
      m.uvs.push_back({fx, fy});
    }
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t i = y * (kSide + 1) + x;
      m.faces.push_back({i, i + 1, i + kSide + 2, i + kSide + 1});
    }
  return xfile::WriteText(m);
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_XMeshLoad(benchmark::State& state) {
  window::HeadlessDevice headless;
  if (!headless.Create(64, 64)) {
    state.SkipWithError("no headless device");
    return;
  }
  IDirect3DDevice8* device = headless.device.get();
  const std::string text = GridText();
  auto ours = [&] {
    Ref<ID3DXMesh> mesh;
    return SUCCEEDED(D3DXLoadMeshFromXInMemory(text.data(), static_cast<DWORD>(text.size()), D3DXMESH_SYSTEMMEM,
                                               device, nullptr, nullptr, nullptr, mesh.put()));
  };
  auto importer = [&] {
    Assimp::Importer reader;
    const aiScene* scene = reader.ReadFileFromMemory(
        text.data(), text.size(), aiProcess_MakeLeftHanded | aiProcess_FlipWindingOrder | aiProcess_FlipUVs, "x");
    return scene != nullptr;
  };
  double real[2] = {}, cpu[2] = {};
  bool ok = true;
  size_t round = 0;
  for (auto _ : state) {
    double mine = 0;
    for (size_t k = 0; k < 2; ++k) {
      const size_t side = (round + k) % 2;
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = CpuSeconds();
      ok &= side == 0 ? ours() : importer();
      cpu[side] += CpuSeconds() - cpuStart;
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      real[side] += s;
      if (side == 0) mine = s;
    }
    ++round;
    state.SetIterationTime(mine);
  }
  if (!ok) state.SkipWithError("a load failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = real[0] / n * 1e3;
  state.counters["importer_ms"] = real[1] / n * 1e3;
  state.counters["x_importer_real"] = real[1] / real[0];  // > 1: ours is faster
  state.counters["x_importer_cpu"] = cpu[1] / cpu[0];
  state.counters["MB/s"] = static_cast<double>(text.size()) * n / real[0] / 1e6;
}

}  // namespace

BENCHMARK(BM_XMeshLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
