// PNG decoding through libpng's simplified reader: every colour type and depth becomes 8-bit
// B, G, R, A; a tRNS chunk becomes real alpha. libpng reports damage as a failure, never a crash.
// Depends on: libpng.
#include <png.h>

#include <cstring>

#include "platform/image/image.h"

namespace image {

namespace {

// Starts a read and checks the header size. Returns false (image freed) on failure.
bool BeginRead(const uint8_t* data, size_t size, png_image* png) {
  std::memset(png, 0, sizeof *png);
  png->version = PNG_IMAGE_VERSION;
  if (!data || size == 0) return false;
  if (!png_image_begin_read_from_memory(png, data, size)) return false;
  // Deflate codes at most 1032 bytes in one, and every row holds a filter byte and at least a bit
  // per pixel: fewer bytes than that cannot hold the image.
  const uint64_t rowBytes = 1 + (uint64_t(png->width) + 7) / 8;
  if (!SizeAcceptable(png->width, png->height) || rowBytes * png->height / 1032 > size) {
    png_image_free(png);
    return false;
  }
  return true;
}

}  // namespace

bool ReadPngInfo(const uint8_t* data, size_t size, Info* info) {
  png_image png;
  if (!BeginRead(data, size, &png)) return false;
  info->width = static_cast<int>(png.width);
  info->height = static_cast<int>(png.height);
  info->format = FileFormat::Png;
  info->hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png_image_free(&png);
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, Image* out) {
  *out = Image{};
  png_image png;
  if (!BeginRead(data, size, &png)) return false;
  const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(png.width) * png.height);
  // Row stride in components; pixels are 4 components each.
  if (!png_image_finish_read(&png, nullptr, pixels.data(), static_cast<png_int_32>(png.width * 4), nullptr)) {
    png_image_free(&png);
    return false;
  }
  out->width = static_cast<int>(png.width);
  out->height = static_cast<int>(png.height);
  out->format = FileFormat::Png;
  out->hasAlpha = hasAlpha;
  out->pixels = std::move(pixels);
  return true;
}

}  // namespace image
