// The image decoders behind textures made from files (PNG, JPEG, BMP, TGA and the others the
// general decoder reads): header facts, then the whole image.
#include <cstddef>
#include <cstdint>

#include "platform/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image::Info info;
  image::ReadInfo(data, size, &info);
  image::Image decoded;
  image::Decode(data, size, &decoded);
  return 0;
}
