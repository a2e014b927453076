// The scene engine's costs: loading scene files of 1, 8 and 34 MiB written by the scene writer (file
// reading, buffer creation and upload, keyframer tree), drawing one frame of 50 meshes and 100,000
// triangles headless (tree evaluation, camera, culling, 50 mesh draws, waiting for the frame), and
// evaluating a keyframer tree alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/keyframer.h"
#include "engine/keyframer_build.h"
#include "engine/scene.h"
#include "engine/texture_store.h"
#include "platform/d3d/device.h"
#include "platform/window/headless_device.h"
#include "platform/window/window.h"
#include "tools/content/scene_builder.h"
#include "tools/content/scene_writer.h"

namespace {

constexpr int kMeshes = 50;
constexpr int kColumns = 50, kRows = 20;  // 1,000 quads: 2,000 triangles per mesh
constexpr int kSize = 256;

// A vector key with a tension of 0.1.
ZQX_VectorKey Key(float time, float x, float y, float z) {
  ZQX_VectorKey k = scenebuild::Key(time, x, y, z);
  k.T = 0.1f;
  return k;
}

ZQX_QuaternionKey Turn(float time, float angle) {
  ZQX_QuaternionKey k;
  k.time = time;
  k.axis = ZQX_CVector(0, 1, 0);
  k.angle = angle;
  return k;
}

// A record driving an object with moving position and a turning rotation.
ZQX_KeyframerDesc MovingNode(uint32_t kind, const std::string& object, float x, float y) {
  ZQX_KeyframerDesc n =
      scenebuild::Node(kind, object, object, {Key(0, x, y, 0), Key(50, x, y + 1, 2), Key(100, x, y, 0)});
  n.quaternionRotation = {Turn(0, 0), Turn(50, 0.3f), Turn(100, -0.3f)};
  n.scale = {Key(0, 1, 1, 1)};
  return n;
}

// A camera before a wall of bumpy grids (10 in a row), lit by one light, five untextured materials.
ZQX_SceneDesc BenchScene(int meshes = kMeshes) {
  ZQX_SceneDesc s;
  s.frameCount = 100;
  for (int m = 0; m < 5; ++m) s.materials.push_back({"mat" + std::to_string(m), 0x040, 1, 0.2f * m, 0.5f, 1, "", ""});
  s.objects.push_back(scenebuild::Camera("cam", 60.0f));
  ZQX_ObjectDesc light;
  light.name = "lamp";
  light.type = ZQX_OBJECT_LIGHT;
  light.position = ZQX_CVector(0, 0, 50);
  s.objects.push_back(light);
  s.keyframers.push_back(MovingNode(ZQX_NODE_CAMERA, "cam", 0, 0));
  s.keyframers.back().position = {Key(0, 0, 0, -60)};  // 60 before the wall, looking along +z
  s.keyframers.back().quaternionRotation.clear();
  for (int i = 0; i < meshes; ++i) {
    ZQX_ObjectDesc o;
    o.name = "mesh" + std::to_string(i);
    o.type = ZQX_OBJECT_SEGMENTED_MESH;
    ZQX_MeshDesc& m = o.mesh;
    for (int r = 0; r <= kRows; ++r)
      for (int c = 0; c <= kColumns; ++c) {
        ZQX_MeshVertex v;
        v.position[0] = -3.0f + 6.0f * c / kColumns;
        v.position[1] = -2.0f + 4.0f * r / kRows;
        v.position[2] = 0.3f * std::sin(c * 0.5f + r * 0.3f);
        v.normal[2] = -1.0f;
        v.u = static_cast<float>(c) / kColumns;
        v.v = static_cast<float>(r) / kRows;
        m.vertices.push_back(v);
      }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        const uint16_t a = static_cast<uint16_t>(r * (kColumns + 1) + c), b = static_cast<uint16_t>(a + 1);
        const uint16_t d = static_cast<uint16_t>(a + kColumns + 1), e = static_cast<uint16_t>(d + 1);
        m.indices.insert(m.indices.end(), {a, b, d, d, b, e});
      }
    m.primitiveCount = static_cast<uint32_t>(m.indices.size() / 3);
    // Two segments with their own materials.
    const uint32_t half = m.primitiveCount / 2;
    m.segments = {{"mat" + std::to_string(i % 5), 0, half},
                  {"mat" + std::to_string((i + 1) % 5), half * 3, m.primitiveCount - half}};
    s.objects.push_back(o);
    s.keyframers.push_back(MovingNode(ZQX_NODE_MESH, o.name, -27.0f + 6.0f * (i % 10), -10.0f + 5.0f * (i / 10)));
  }
  s.keyframers.push_back(MovingNode(ZQX_NODE_PLAIN, "lamp", 0, 0));
  scenebuild::LinkSiblings(s.keyframers);
  return s;
}

// The scene file of the given number of meshes, written once per run.
const std::string& SceneFile(int meshes = kMeshes) {
  static std::map<int, std::string> paths;
  std::string& path = paths[meshes];
  if (path.empty()) {
    path = (std::filesystem::temp_directory_path() / ("bm_engine_scene_" + std::to_string(meshes) + ".trv")).string();
    ZQX_WriteSceneFile(path, BenchScene(meshes));
  }
  return path;
}

// The scene file of about mib MiB (whole meshes, at least one).
const std::string& SceneFileOfSize(int mib) {
  const double one = static_cast<double>(std::filesystem::file_size(SceneFile(1)));
  const double perMesh = static_cast<double>(std::filesystem::file_size(SceneFile(2))) - one;
  const int meshes = std::max(1, static_cast<int>(std::lround((mib * 1048576.0 - (one - perMesh)) / perMesh)));
  return SceneFile(meshes);
}

void BM_SceneLoad(benchmark::State& state) {
  window::HeadlessDevice h;
  if (!h.Create(kSize, kSize)) {
    state.SkipWithError("no headless device");
    return;
  }
  const std::string& file = SceneFileOfSize(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto scene = std::make_unique<ZQX_CScene>();
    scene->InitDevice(h.device.get(), 0);
    scene->Load(h.device.get(), file.c_str());
    benchmark::DoNotOptimize(scene->objects.Count());
  }
  const auto bytes = static_cast<int64_t>(std::filesystem::file_size(file));
  state.counters["MiB"] = static_cast<double>(bytes) / 1048576.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
// The argument is the scene file's size in MiB: a large file should load at the rate of a small one.
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1)->Arg(8)->Arg(34);

// The same question answered in one run: a 34 MiB and a 1 MiB scene file loaded alternately (four
// small loads between large ones, so both get about the same time), each rate from real time.
// large_vs_small is the large file's MB/s over the small one's: 1 means no cost grows with size.
void BM_SceneLoadLargeVsSmall(benchmark::State& state) {
  window::HeadlessDevice h;
  if (!h.Create(kSize, kSize)) {
    state.SkipWithError("no headless device");
    return;
  }
  const std::string& small = SceneFileOfSize(1);
  const std::string& large = SceneFileOfSize(34);
  const auto loadSeconds = [&](const std::string& file) {
    const auto start = std::chrono::steady_clock::now();
    auto scene = std::make_unique<ZQX_CScene>();
    scene->InitDevice(h.device.get(), 0);
    scene->Load(h.device.get(), file.c_str());
    benchmark::DoNotOptimize(scene->objects.Count());
    scene.reset();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double smallSeconds = 0, largeSeconds = 0;
  int smallLoads = 0;
  for (auto _ : state) {
    const double large1 = loadSeconds(large);
    double small4 = 0;
    for (int i = 0; i < 4; ++i) small4 += loadSeconds(small);
    largeSeconds += large1;
    smallSeconds += small4;
    smallLoads += 4;
    state.SetIterationTime(large1 + small4);
  }
  const double smallRate = smallLoads * static_cast<double>(std::filesystem::file_size(small)) / smallSeconds;
  const double largeRate =
      static_cast<double>(state.iterations()) * static_cast<double>(std::filesystem::file_size(large)) / largeSeconds;
  state.counters["small_MBps"] = smallRate / 1e6;
  state.counters["large_MBps"] = largeRate / 1e6;
  state.counters["large_vs_small"] = largeRate / smallRate;
}
BENCHMARK(BM_SceneLoadLargeVsSmall)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3);

void BM_SceneRender(benchmark::State& state) {
  window::HeadlessDevice h;
  if (!h.Create(kSize, kSize)) {
    state.SkipWithError("no headless device");
    return;
  }
  auto scene = std::make_unique<ZQX_CScene>();
  scene->InitDevice(h.device.get(), 0);
  scene->Load(h.device.get(), SceneFile().c_str());
  scene->SetFlags(ZQX_SCENE_SLOT_FLAGS);
  IDirect3DDevice8* d = h.device.get();
  d->SetRenderState(D3DRS_LIGHTING, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  int frame = 0;
  const uint64_t drawsBefore = d->Counters().drawCalls;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const long faultsBefore = usage.ru_minflt;
  for (auto _ : state) {
    d->BeginScene();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    scene->Render(static_cast<float>(frame++ % 100));
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);  // waits for the frame to be read back
  }
  state.counters["triangles"] =
      benchmark::Counter(kMeshes * kColumns * kRows * 2.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["draws_per_frame"] = static_cast<double>(d->Counters().drawCalls - drawsBefore) /
                                      static_cast<double>(state.iterations());
  // Pages faulted in per frame (every thread): heap memory handed back to the kernel and taken again.
  getrusage(RUSAGE_SELF, &usage);
  state.counters["faults_per_frame"] =
      static_cast<double>(usage.ru_minflt - faultsBefore) / static_cast<double>(state.iterations());
  scene.reset();
}
BENCHMARK(BM_SceneRender)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyframerEvaluate(benchmark::State& state) {
  const ZQX_SceneDesc desc = BenchScene();
  auto root = ZQX_BuildKeyframerTree(nullptr, desc.keyframers, nullptr);
  ZQX_CMatrixStack stack;
  int frame = 0;
  for (auto _ : state) {
    stack.Clear();
    stack.Push(ZQX_CMatrix::Identity());
    root->Evaluate(static_cast<float>(frame++ % 100) + 0.5f, stack);
    benchmark::DoNotOptimize(root->worldMatrix);
  }
  state.counters["nodes"] =
      benchmark::Counter(static_cast<double>(desc.keyframers.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_KeyframerEvaluate)->UseRealTime();

}  // namespace
