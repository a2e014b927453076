// The BMP encoder: the exact bytes of a small 24-bit file (headers, bottom-up rows, padding,
// resolution), an 8-bit palette file read back by the decoder, and the inputs it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/image/bmp_encoder.h"
#include "platform/image/image.h"

namespace {

TEST(BmpEncoder, TwentyFourBitFileHasHeadersPaddedRowsBottomUpAndTheResolution) {
  // 3 x 2: top row red, green, blue; bottom row white, black, grey. Rows take 9 bytes + 3 padding.
  const std::vector<uint32_t> pixels = {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff, 0xff000000, 0xff808080};
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,            // file header: size 78, pixels at 54
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,          // info header: 3 x 2, 1 plane, 24 bits
      0, 0, 0, 0, 24, 0, 0, 0, 0x13, 0x0b, 0, 0, 0x13, 0x0b, 0, 0,  // no compression, 24 bytes, 2835 ppm
      0, 0, 0, 0, 0, 0, 0, 0,                                    // colours used, important
      0xff, 0xff, 0xff, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0,      // bottom row (alpha dropped), padding
      0, 0, 0xff, 0, 0xff, 0, 0xff, 0, 0, 0, 0, 0};              // top row as B, G, R
  EXPECT_EQ(image::EncodeBmp24(3, 2, pixels, 2835), expected);
}

TEST(BmpEncoder, EightBitFileCarriesThePaletteAndDecodesToItsColours) {
  const std::vector<uint8_t> indices = {0, 1, 1, 0, 1, 0};  // 3 x 2
  const std::vector<uint32_t> palette = {0x00102030, 0x00c0d0e0};
  const std::vector<uint8_t> file = image::EncodeBmp8(3, 2, indices, palette);
  ASSERT_EQ(file.size(), 54u + 2 * 4 + 2 * 4);
  EXPECT_EQ(file[10], 62);  // pixels after the palette
  image::Image decoded;
  ASSERT_TRUE(image::Decode(file.data(), file.size(), &decoded));
  ASSERT_EQ(decoded.width, 3);
  ASSERT_EQ(decoded.height, 2);
  for (size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(decoded.pixels[i], 0xff000000u | palette[indices[i]]) << i;
}

TEST(BmpEncoder, RefusesSidesAndBuffersThatDoNotFit) {
  const std::vector<uint32_t> four(4, 0xff000000);
  const std::vector<uint8_t> levels(4, 0);
  const std::vector<uint32_t> palette(257, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"zero width", image::EncodeBmp24(0, 2, four)},
      {"negative height", image::EncodeBmp24(2, -2, four)},
      {"fewer pixels than the sides", image::EncodeBmp24(3, 2, four)},
      {"fewer indices than the sides", image::EncodeBmp8(5, 1, levels, {})},
      {"palette of 257 entries", image::EncodeBmp8(2, 2, levels, palette)},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.file.empty()) << c.name;
}

}  // namespace
