// The 3DS model loader over the input as a model file: chunks, names, counts, faces, materials,
// then the normals, adjacency and planes it computes from what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "extras/c3ds.h"
#include "fuzz/fuzz_support.h"
#include "platform/os/dialogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool headless = (os::SetHeadlessMessages(true), true);
  (void)headless;
  const std::string path = fuzz::MemoryFile(data, size);
  C3ds model(path.c_str(), 0, (size & 1) != 0, true);
  model.Scale(2.0f);
  // The boxes the loader showed go with the input, so what showing them allocated is freed within it.
  os::ClearShownBoxes();
  return 0;
}
