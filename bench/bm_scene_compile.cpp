// Compiling a model into a scene: a 100,000-triangle glTF (a textured, curved grid under an
// animated node, with a camera), written once by the model writer. BM_SceneCompile reads and
// converts it; BM_SceneImport, its baseline, is Assimp's reading alone with the same steps, so
// the difference is the conversion. Reports triangles per second.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tools/content/gltf_writer.h"
#include "tools/scene_compiler/scene_compiler.h"

namespace {

constexpr int kColumns = 250, kRows = 200;  // 2 x 250 x 200 = 100,000 triangles
constexpr int64_t kTriangles = 2ll * kColumns * kRows;

// The model's path, written on first use into the temporary folder.
const std::string& ModelPath() {
  static const std::string path = [] {
    gltfw::Mesh grid;
    grid.name = "grid";
    grid.material = 0;
    for (int y = 0; y <= kRows; ++y)
      for (int x = 0; x <= kColumns; ++x) {
        const float h = std::sin(x * 0.1f) * std::cos(y * 0.1f);
        grid.positions.insert(grid.positions.end(), {float(x), float(y), h});
        grid.normals.insert(grid.normals.end(), {0, 0, 1});
        grid.uvs.insert(grid.uvs.end(), {float(x) / kColumns, float(y) / kRows});
      }
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x) {
        const uint32_t a = uint32_t(y * (kColumns + 1) + x), b = a + 1, c = a + kColumns + 2, d = a + kColumns + 1;
        grid.indices.insert(grid.indices.end(), {a, b, c, a, c, d});
      }
    gltfw::Model m;
    m.materials = {{"ground", {0.4f, 0.7f, 0.3f, 1}, "", false}};
    m.meshes = {grid};
    m.cameras = {{"cam", 0.8f, 4.0f / 3.0f, 1.0f, 1000.0f}};
    gltfw::Node root, ground, cam;
    root.name = "root";
    root.children = {1, 2};
    ground.name = "ground";
    ground.mesh = 0;
    cam.name = "cam";
    cam.camera = 0;
    cam.translation = {125, 100, 300};
    m.nodes = {root, ground, cam};
    m.roots = {0};
    m.animations = {{"sway", {{1, "translation", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 0, 0, 0}}}}};
    const std::string p = (std::filesystem::temp_directory_path() / "bm_scene_compile.gltf").string();
    gltfw::WriteGltf(p, m);
    return p;
  }();
  return path;
}

void BM_SceneCompile(benchmark::State& state) {
  scenec::Options options;
  options.model = ModelPath();
  for (auto _ : state) {
    const scenec::Compiled compiled = scenec::Compile(options);
    if (!compiled.ok) state.SkipWithError(compiled.error.c_str());
    benchmark::DoNotOptimize(compiled.scene.objects.data());
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_SceneCompile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneImport(benchmark::State& state) {
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(
        ModelPath(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                         aiProcess_SortByPType | aiProcess_FlipUVs | aiProcess_ValidateDataStructure);
    if (!scene) state.SkipWithError("the model cannot be read");
    benchmark::DoNotOptimize(scene);
  }
  state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_SceneImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
