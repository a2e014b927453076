// BMP file encoding (see bmp_encoder.h): a 14-byte file header, a 40-byte info header, the
// palette, then the rows bottom-up, each padded to a multiple of four bytes with zeros.
#include "platform/image/bmp_encoder.h"

#include <cstddef>
#include <functional>

namespace image {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xffff);
  Put16(p + 2, v >> 16);
}

// The whole file; fillRow writes the bytes of image row y (0 the top row).
std::vector<uint8_t> Encode(int width, int height, int bits, std::span<const uint32_t> palette,
                            uint32_t pixelsPerMetre, const std::function<void(uint8_t* row, int y)>& fillRow) {
  const size_t row = (size_t(width) * (bits / 8) + 3) & ~size_t(3);
  const size_t offset = 54 + palette.size() * 4;
  std::vector<uint8_t> file(offset + row * size_t(height), 0);
  uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<uint32_t>(file.size()));
  Put32(h + 10, static_cast<uint32_t>(offset));
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<uint32_t>(width));
  Put32(h + 22, static_cast<uint32_t>(height));
  Put16(h + 26, 1);
  Put16(h + 28, static_cast<uint32_t>(bits));
  Put32(h + 34, static_cast<uint32_t>(row * size_t(height)));
  Put32(h + 38, pixelsPerMetre);
  Put32(h + 42, pixelsPerMetre);
  for (size_t i = 0; i < palette.size(); ++i) Put32(h + 54 + i * 4, palette[i]);
  for (int y = 0; y < height; ++y) fillRow(h + offset + row * size_t(height - 1 - y), y);
  return file;
}

// Whether the sides are positive, the samples cover them and the file's size fits the header's
// 32-bit size field.
bool Fits(int width, int height, int bits, size_t available) {
  if (width <= 0 || height <= 0 || available < size_t(width) * size_t(height)) return false;
  const uint64_t row = (uint64_t(width) * uint64_t(bits / 8) + 3) & ~uint64_t(3);
  return row * uint64_t(height) <= 0xFFFFFFFFull - 54 - 256 * 4;
}

}  // namespace

std::vector<uint8_t> EncodeBmp24(int width, int height, std::span<const uint32_t> pixels, uint32_t pixelsPerMetre) {
  if (!Fits(width, height, 24, pixels.size())) return {};
  return Encode(width, height, 24, {}, pixelsPerMetre, [&](uint8_t* out, int y) {
    const uint32_t* in = pixels.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) {
      out[3 * x] = in[x] & 0xff;
      out[3 * x + 1] = (in[x] >> 8) & 0xff;
      out[3 * x + 2] = (in[x] >> 16) & 0xff;
    }
  });
}

std::vector<uint8_t> EncodeBmp8(int width, int height, std::span<const uint8_t> indices,
                                std::span<const uint32_t> palette) {
  if (!Fits(width, height, 8, indices.size()) || palette.size() > 256) return {};
  return Encode(width, height, 8, palette, 0, [&](uint8_t* out, int y) {
    const uint8_t* in = indices.data() + size_t(y) * size_t(width);
    for (int x = 0; x < width; ++x) out[x] = in[x];
  });
}

}  // namespace image
