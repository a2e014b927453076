// The engine's own texture decoders (BMP, alpha-map BMP, TGA, JPEG) on the same bytes, and the
// combination of a colour image with an alpha map.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/image_loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  std::unique_ptr<ZQX_Bitmap> colour = ZQX_DecodeBMP(file);
  if (!colour) colour = ZQX_DecodeTGA(file);
  if (!colour) colour = ZQX_DecodeJPG(file);
  std::unique_ptr<ZQX_AlphaBitmap> alpha = ZQX_DecodeAlphaBMP(file);
  if (colour && alpha) ZQX_ApplyAlphaMap(*colour, *alpha);
  return 0;
}
