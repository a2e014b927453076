// The whole script as demo.ini of the fuzz show: every block reader at start-up, then frames
// at a few times, so hostile values must neither break the reading nor stall a frame.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterShowFolder();
  fuzz::WriteFile("demo.ini", data, size);
  fuzz::PlayShow();
  return 0;
}
