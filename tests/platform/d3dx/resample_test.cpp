// Pixel-format conversion, colour key and resampling of the texture helpers, on the CPU.
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3dx/pixel_format.h"
#include "platform/d3dx/resample.h"
#include "platform/d3dx/texture.h"

namespace {

// Gives the 8-bit channel at a bit shift of an ARGB word: 0 is blue, 8 green, 16 red and 24 alpha,
// so Channel(0x80123456, 16) is 0x12.
int Channel(uint32_t p, int shift) { return (p >> shift) & 0xff; }

// Each case writes `in` into a zeroed buffer through the format and reads it back; `out` is what
// the format keeps. Formats without alpha read back opaque (0xff), A8 keeps only alpha and zero
// colour, and R5G6B5 reads the green 0x80 back as 0x82 because the channel is narrower.
TEST(D3dxPixelFormat, RoundTripsThroughEveryFormat) {
  struct Case {
    D3DFORMAT format;
    uint32_t in;
    uint32_t out;
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 0x80123456, 0x80123456}, {D3DFMT_X8R8G8B8, 0x80123456, 0xff123456},
      {D3DFMT_R8G8B8, 0x80123456, 0xff123456},   {D3DFMT_R5G6B5, 0xffff8000, 0xffff8200},
      {D3DFMT_A1R5G5B5, 0x00ffffff, 0x00ffffff}, {D3DFMT_X1R5G5B5, 0x00ff0000, 0xffff0000},
      {D3DFMT_A4R4G4B4, 0x88ff0000, 0x88ff0000}, {D3DFMT_A8, 0x7f123456, 0x7f000000},
      {D3DFMT_L8, 0xffffffff, 0xffffffff},       {D3DFMT_A8L8, 0x40000000, 0x40000000},
  };
  for (const Case& c : cases) {
    const d3dx::PixelFormat* f = d3dx::FindPixelFormat(c.format);
    ASSERT_NE(f, nullptr) << c.format;
    // Four bytes hold the widest format in the table, and zeroing them keeps unused bytes from
    // mattering.
    uint8_t buffer[4] = {};
    f->write(buffer, c.in);
    EXPECT_EQ(f->read(buffer), c.out) << "format " << c.format;
  }
  // Palette and depth formats have no entry, so the lookup gives null and callers must check it.
  EXPECT_EQ(d3dx::FindPixelFormat(D3DFMT_P8), nullptr);
  EXPECT_EQ(d3dx::FindPixelFormat(D3DFMT_D24X8), nullptr);
}

// Only a pixel equal to the key in all 32 bits becomes 0. 0xfe000000 differs in alpha and
// 0xff000001 in blue, so both are kept.
TEST(D3dxResample, ColorKeyMatchesWholeArgb) {
  std::vector<uint32_t> p = {0xff000000, 0x00000000, 0xfe000000, 0xff000001};
  d3dx::ApplyColorKey(p.data(), p.size(), 0xff000000);
  EXPECT_EQ(p, (std::vector<uint32_t>{0, 0, 0xfe000000, 0xff000001}));
}

// With no filter the 2x2 image is copied unscaled into the top-left of the 4x3 destination. Every
// other pixel becomes 0 instead of keeping the 0x12345678 fill, so indices 2, 3, 6 and 7 and the
// whole last row are cleared.
TEST(D3dxResample, FilterNonePlacesTopLeftWithTransparentBlack) {
  const std::vector<uint32_t> src = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};  // 2x2
  std::vector<uint32_t> dst(4 * 3, 0x12345678);
  d3dx::Resample(src.data(), 2, 2, 2, dst.data(), 4, 3, D3DX_FILTER_NONE);
  EXPECT_EQ(dst[0], src[0]);
  EXPECT_EQ(dst[1], src[1]);
  EXPECT_EQ(dst[4], src[2]);
  EXPECT_EQ(dst[5], src[3]);
  for (int i : {2, 3, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(dst[i], 0u) << i;
  // A texture smaller than the image keeps its top-left part.
  std::vector<uint32_t> small(1);
  d3dx::Resample(src.data(), 2, 2, 2, small.data(), 1, 1, D3DX_FILTER_NONE);
  EXPECT_EQ(small[0], src[0]);
}

// half[0] averages black and white: red (0 + 255) / 2 is about 128, and alpha stays 255. half[1]
// averages grey 0x80 with transparent white: red (128 + 255) / 2 is about 192 and alpha (255 + 0)
// / 2 is about 128. So the colour of a transparent pixel still counts.
TEST(D3dxResample, ShrinkAveragesAreasAndGrowInterpolates) {
  // 4x1 black, white, 50% grey, transparent white -> 2x1: two-pixel averages per channel.
  const std::vector<uint32_t> src = {0xff000000, 0xffffffff, 0xff808080, 0x00ffffff};
  std::vector<uint32_t> half(2);
  d3dx::Resample(src.data(), 4, 1, 4, half.data(), 2, 1, D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER);
  EXPECT_NEAR(Channel(half[0], 16), 128, 1);
  EXPECT_EQ(Channel(half[0], 24), 255);
  EXPECT_NEAR(Channel(half[1], 16), 192, 1);
  EXPECT_NEAR(Channel(half[1], 24), 128, 1);

  // 3 -> 2 (non-integer ratio): weights 2/3 + 1/3.
  const std::vector<uint32_t> three = {0xff000000, 0xff000000 | 0x00ff0000, 0xff000000 | 0x00ff0000};
  // Each output covers 1.5 source pixels. dst0 is (0 + 0.5 * 255) / 1.5 = 85, and dst1 is (0.5 *
  // 255 + 255) / 1.5 = 255.
  d3dx::Resample(three.data(), 3, 1, 3, half.data(), 2, 1, D3DX_FILTER_BOX);
  EXPECT_NEAR(Channel(half[0], 16), 85, 1);
  EXPECT_NEAR(Channel(half[1], 16), 255, 1);

  // 2x1 -> 4x1 linear: edges clamp, the middle blends.
  const std::vector<uint32_t> two = {0xff000000, 0xffff0000};
  std::vector<uint32_t> grown(4);
  // The expected values fit output centres at source positions -0.25, 0.25, 0.75 and 1.25. The
  // outer two clamp to 0 and 255, and the inner two give 0.25 * 255 ≈ 64 and 0.75 * 255 ≈ 191.
  d3dx::Resample(two.data(), 2, 1, 2, grown.data(), 4, 1, D3DX_FILTER_LINEAR);
  EXPECT_EQ(Channel(grown[0], 16), 0);
  EXPECT_NEAR(Channel(grown[1], 16), 64, 1);
  EXPECT_NEAR(Channel(grown[2], 16), 191, 1);
  EXPECT_EQ(Channel(grown[3], 16), 255);

  // 100x60 -> 128x64 (one axis grows, the other too) and -> 64x32 (both shrink) keep a flat colour.
  const std::vector<uint32_t> flat(100 * 60, 0xff336699);
  std::vector<uint32_t> big(128 * 64), small(64 * 32);
  d3dx::Resample(flat.data(), 100, 60, 100, big.data(), 128, 64, D3DX_FILTER_TRIANGLE);
  d3dx::Resample(flat.data(), 100, 60, 100, small.data(), 64, 32, D3DX_FILTER_TRIANGLE);
  // ASSERT stops at the first wrong pixel, so a broken filter reports once instead of for
  // thousands of pixels.
  for (uint32_t p : big) ASSERT_EQ(p, 0xff336699u);
  for (uint32_t p : small) ASSERT_EQ(p, 0xff336699u);
}

TEST(D3dxResample, HalvingAveragesEachTwoByTwoBlock) {
  // Random pixels, extremes included: every channel of every output is the rounded block mean.
  std::vector<uint32_t> src(8 * 6);
  uint32_t seed = 99;
  // This is a fixed-seed linear congruential step, so the "random" input is the same on every run.
  for (uint32_t& p : src) p = (seed = seed * 1664525u + 1013904223u);
  // Forcing the first block to all ones checks the top of the range: the sum is 1020 and (1020 +
  // 2) / 4 = 255, with no overflow past 0xff.
  src[0] = src[1] = src[8] = src[9] = 0xffffffff;
  std::vector<uint32_t> dst(4 * 3);
  d3dx::Resample(src.data(), 8, 6, 8, dst.data(), 4, 3, D3DX_FILTER_BOX);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      for (int shift : {0, 8, 16, 24}) {
        int sum = 0;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) sum += Channel(src[(2 * y + j) * 8 + 2 * x + i], shift);
        // Adding 2 before dividing by 4 rounds halves up: a sum of 6 gives 2, and a sum of 5 gives
        // 1.
        EXPECT_EQ(Channel(dst[y * 4 + x], shift), (sum + 2) / 4) << x << "," << y << " shift " << shift;
      }
}

TEST(D3dxResample, PointTakesNearest) {
  const std::vector<uint32_t> src = {1, 2, 3, 4};
  std::vector<uint32_t> dst(2);
  // Output centres fall at source positions 1 and 3, so the expected values 2 and 4 come from
  // indices 1 and 3.
  d3dx::Resample(src.data(), 4, 1, 4, dst.data(), 2, 1, D3DX_FILTER_POINT);
  EXPECT_EQ(dst, (std::vector<uint32_t>{2, 4}));
}

}  // namespace
