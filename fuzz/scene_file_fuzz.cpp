// The scene file reader, then the keyframer tree built from what it read, evaluated at a few
// frames.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/keyframer_build.h"
#include "engine/scene_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZQX_SceneDesc scene = ZQX_ReadScene(std::span<const uint8_t>(data, size));
  std::unique_ptr<ZQX_CKeyframer> tree =
      ZQX_BuildKeyframerTree(nullptr, scene.keyframers, [](const ZQX_KeyframerDesc&, ZQX_CKeyframer&) {});
  if (tree) {
    ZQX_CMatrixStack stack;
    for (float frame : {0.0f, 0.5f, 1.0f, 17.25f, float(scene.frameCount), 1e9f}) tree->Evaluate(frame, stack);
  }
  return 0;
}
