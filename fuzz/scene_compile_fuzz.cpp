// demo-scene's compile step over the input as a model held in memory: the first byte picks the
// format, the rest is the model, read by Assimp through the closed file fence (it reads no other
// file), converted into the scene, textures and notes, and encoded into the files it would
// write. Inputs past 64 KiB are skipped, so one input stays quick. What Assimp's readers do
// wrong by themselves is contained by demo-scene's bounded import process and left out here, so
// a run finds faults of the compile step: each input is first imported alone in such a process,
// and one that crashes, hangs or exhausts memory there goes no further. PLY and .x are not
// picked (their readers spin for ever on a cut header, which would spend the run waiting on
// the time bound), and memory Assimp leaks on a failed parse is not reported.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/scene_compiler/scene_compiler.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kFormats[] = {"gltf", "glb", "obj", "dae", "stl", "off", "3ds", "fbx"};
  constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];
  if (size < 1 || size > 65536) return 0;
  scenec::Options options;
  options.name = "fuzz";
  options.fps = 30.0f;
  const std::vector<uint8_t> model(data + 1, data + size);
  const char* format = kFormats[data[0] % kFormatCount];
  if (!scenec::ImportReturns(model, format)) return 0;
  const scenec::Compiled compiled = scenec::CompileBytes(options, model, format);
  scenec::Package(options, compiled);
  return 0;
}
