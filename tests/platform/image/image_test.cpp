// Decoding of PNG, JPEG, BMP, TGA and binary PPM file images into top-row-first B, G, R, A pixels, and the
// refusal of damaged data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "tools/content/image_files.h"

namespace {

using image::FileFormat;

// A 4x2 test card: top row red, green, blue, white; bottom row black, grey, yellow, half-alpha cyan.
const std::vector<uint32_t> kCard = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff,
                                     0xff000000, 0xff808080, 0xffffff00, 0x8000ffff};

int Channel(uint32_t p, int shift) { return (p >> shift) & 0xff; }

void ExpectNear(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(Channel(actual, shift), Channel(expected, shift), tolerance)
        << std::hex << "actual 0x" << actual << " expected 0x" << expected;
}

struct LosslessCase {
  const char* name;
  std::vector<uint8_t> file;
  FileFormat format;
  bool hasAlpha;
  bool keepsAlpha;  // whether the card's half-alpha pixel survives
};

TEST(ImageDecode, LosslessFormatsGiveExactPixelsTopRowFirst) {
  const LosslessCase cases[] = {
      {"png rgba", fixtures::PngRgba(4, 2, kCard), FileFormat::Png, true, true},
      {"png rgb", fixtures::PngRgb(4, 2, kCard), FileFormat::Png, false, false},
      {"bmp 24", fixtures::Bmp24(4, 2, kCard), FileFormat::Bmp, false, false},
      {"tga 24", fixtures::Tga(4, 2, kCard, 24), FileFormat::Tga, false, false},
      {"tga 32", fixtures::Tga(4, 2, kCard, 32), FileFormat::Tga, true, true},
  };
  for (const LosslessCase& c : cases) {
    SCOPED_TRACE(c.name);
    image::Image img;
    ASSERT_TRUE(image::Decode(c.file.data(), c.file.size(), &img));
    EXPECT_EQ(img.width, 4);
    EXPECT_EQ(img.height, 2);
    EXPECT_EQ(img.format, c.format);
    EXPECT_EQ(img.hasAlpha, c.hasAlpha);
    for (size_t i = 0; i < kCard.size(); ++i) {
      const uint32_t expected = c.keepsAlpha ? kCard[i] : (kCard[i] | 0xff000000u);
      EXPECT_EQ(img.pixels[i], expected) << "pixel " << i;
    }
    image::Info info;
    ASSERT_TRUE(image::ReadInfo(c.file.data(), c.file.size(), &info));
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.hasAlpha, c.hasAlpha);
  }
}

TEST(ImageDecode, PngGreyAndPaletteWithTransparency) {
  const auto grey = fixtures::PngGrey(2, 1, {0x00, 0x80});
  image::Image img;
  ASSERT_TRUE(image::Decode(grey.data(), grey.size(), &img));
  EXPECT_FALSE(img.hasAlpha);
  EXPECT_EQ(img.pixels[0], 0xff000000u);
  EXPECT_EQ(img.pixels[1], 0xff808080u);

  // Palette entry 1 is fully transparent, entry 2 half transparent: written as a tRNS chunk.
  const auto pal = fixtures::PngPalette(3, 1, {0, 1, 2}, {0xffff0000, 0x0000ff00, 0x800000ff});
  ASSERT_TRUE(image::Decode(pal.data(), pal.size(), &img));
  EXPECT_TRUE(img.hasAlpha);
  EXPECT_EQ(img.pixels[0], 0xffff0000u);
  EXPECT_EQ(Channel(img.pixels[1], 24), 0);
  EXPECT_EQ(img.pixels[2], 0x800000ffu);
}

TEST(ImageDecode, JpegColourAndGreyAreOpaque) {
  // Big flat blocks so the lossy coder keeps the colours within a few levels.
  std::vector<uint32_t> pixels(32 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) pixels[y * 32 + x] = x < 16 ? 0xffff0000 : 0xff0000ff;
  const auto colour = fixtures::Jpeg(32, 16, pixels);
  image::Image img;
  ASSERT_TRUE(image::Decode(colour.data(), colour.size(), &img));
  EXPECT_EQ(img.format, FileFormat::Jpeg);
  EXPECT_FALSE(img.hasAlpha);
  ExpectNear(img.pixels[8 * 32 + 4], 0xffff0000, 8);
  ExpectNear(img.pixels[8 * 32 + 28], 0xff0000ff, 8);

  const auto grey = fixtures::JpegGrey(16, 16, std::vector<uint8_t>(256, 0x40));
  ASSERT_TRUE(image::Decode(grey.data(), grey.size(), &img));
  EXPECT_EQ(img.width, 16);
  ExpectNear(img.pixels[8 * 16 + 8], 0xff404040, 3);
}

// A binary PPM (P6) or PGM (P5) file: header with a comment, then the samples, two bytes each,
// most significant first, when maxval is above 255.
std::vector<uint8_t> Pnm(char kind, int width, int height, uint32_t maxval, const std::vector<uint32_t>& samples) {
  const std::string header = std::string("P") + kind + "\n# made by the test\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
  std::vector<uint8_t> file(header.begin(), header.end());
  for (uint32_t v : samples) {
    if (maxval > 255) file.push_back(static_cast<uint8_t>(v >> 8));
    file.push_back(static_cast<uint8_t>(v));
  }
  return file;
}

struct PnmCase {
  const char* name;
  std::vector<uint8_t> file;
  std::vector<uint32_t> pixels;
};

TEST(ImageDecode, BinaryPpmSamplesAreScaledFromMaxvalToEightBits) {
  const PnmCase cases[] = {
      // 16 bits: 0x8000 of 0xFFFF is 127.5 levels, rounded up; 0x0101 of 0xFFFF is exactly 1.
      {"16-bit", Pnm('6', 2, 1, 65535, {0xFFFF, 0x8000, 0x0000, 0x0101, 0x1234, 0x5555}),
       {0xFFFF8000, 0xFF011255}},
      {"maxval 1000", Pnm('6', 1, 1, 1000, {1000, 500, 2}), {0xFFFF8001}},
      {"8-bit", Pnm('6', 2, 1, 255, {255, 0, 0, 18, 52, 86}), {0xFFFF0000, 0xFF123456}},
      {"maxval 15, grey", Pnm('5', 3, 1, 15, {15, 8, 0}), {0xFFFFFFFF, 0xFF888888, 0xFF000000}},
      {"sample above maxval", Pnm('5', 1, 1, 300, {400}), {0xFFFFFFFF}},
  };
  for (const PnmCase& c : cases) {
    SCOPED_TRACE(c.name);
    image::Image img;
    ASSERT_TRUE(image::Decode(c.file.data(), c.file.size(), &img));
    EXPECT_EQ(img.format, FileFormat::Ppm);
    EXPECT_FALSE(img.hasAlpha);
    EXPECT_EQ(img.pixels, c.pixels);
    image::Info info;
    ASSERT_TRUE(image::ReadInfo(c.file.data(), c.file.size(), &info));
    EXPECT_EQ(info.width, img.width);
    EXPECT_EQ(info.height, 1);
  }
  // A raster shorter than the header says, maxval 0 or above 65535, and no raster at all.
  for (const auto& bad : {Pnm('6', 2, 2, 65535, {1, 2, 3}), Pnm('6', 1, 1, 0, {0, 0, 0}),
                          Pnm('6', 1, 1, 65536, {0, 0, 0, 0, 0, 0}), Pnm('6', 1, 1, 255, {})}) {
    image::Image img;
    EXPECT_FALSE(image::Decode(bad.data(), bad.size(), &img));
    EXPECT_TRUE(img.pixels.empty());
  }
}

TEST(ImageDecode, DamagedDataFailsCleanly) {
  const std::vector<std::vector<uint8_t>> files = {
      fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, 0xff102030)),
      fixtures::Jpeg(16, 16, fixtures::Solid(16, 16, 0xff102030)),
      fixtures::Bmp24(16, 16, fixtures::Solid(16, 16, 0xff102030)),
      fixtures::Tga(16, 16, fixtures::Solid(16, 16, 0xff102030), 32),
  };
  for (const auto& file : files) {
    // Every truncation: either a clean failure or a complete image of the header's size. The
    // data is copied so a read past the cut lands outside the allocation (seen by sanitizers).
    for (size_t cut = 0; cut < file.size(); cut += (cut < 64 ? 1 : 7)) {
      std::vector<uint8_t> part(file.begin(), file.begin() + cut);
      image::Image img;
      if (image::Decode(part.data(), part.size(), &img)) {
        EXPECT_EQ(img.pixels.size(), size_t(img.width) * img.height);
      } else {
        EXPECT_EQ(img.width, 0);
        EXPECT_TRUE(img.pixels.empty());
      }
    }
    // Random byte damage after the signature.
    std::srand(7);
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> damaged = file;
      for (int i = 0; i < 4; ++i) damaged[4 + std::rand() % (damaged.size() - 4)] = std::rand() & 0xff;
      image::Image img;
      if (image::Decode(damaged.data(), damaged.size(), &img)) {
        EXPECT_EQ(img.pixels.size(), size_t(img.width) * img.height);
      }
    }
  }
  image::Image img;
  EXPECT_FALSE(image::Decode(nullptr, 0, &img));
  const uint8_t text[] = "not an image at all";
  EXPECT_FALSE(image::Decode(text, sizeof text, &img));
  EXPECT_EQ(image::DetectFormat(text, sizeof text), FileFormat::Unknown);
}

TEST(ImageDecode, HugeHeaderSizeIsRefused) {
  auto file = fixtures::Bmp24(2, 2, fixtures::Solid(2, 2, 0xff000000));
  file[18] = 0xff;  // width 0x7fff00ff
  file[19] = 0xff;
  file[21] = 0x7f;
  image::Image img;
  EXPECT_FALSE(image::Decode(file.data(), file.size(), &img));
}

}  // namespace
