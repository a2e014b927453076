// Size limits of every image decoder, the engine's own and the platform's: a header may claim any
// size, but an image past DEMO_MAX_IMAGE_PIXELS, or larger than its data can hold, is refused
// before anything of its size is allocated; images inside the bounds decode as before.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <span>
#include <string>

#include "engine/image_loaders.h"
#include "platform/image/image.h"
#include "tools/content/image_files.h"

namespace {

void PutBe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutBe16(b, at, v >> 16);
  PutBe16(b, at + 2, v & 0xffff);
}
void PutLe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutLe16(b, at, v & 0xffff);
  PutLe16(b, at + 2, v >> 16);
}

// A JPEG whose frame header claims width x height, cut right after its scan header: the tables
// and markers of a real file, no image data.
std::vector<uint8_t> JpegClaiming(int width, int height) {
  std::vector<uint8_t> b = fixtures::Jpeg(8, 8, fixtures::Solid(8, 8, 0xff3080c0));
  for (size_t i = 2; i + 9 < b.size(); ++i) {
    if (b[i] == 0xff && b[i + 1] == 0xc0) {
      PutBe16(b, i + 5, uint32_t(height));
      PutBe16(b, i + 7, uint32_t(width));
    }
    if (b[i] == 0xff && b[i + 1] == 0xda) {
      b.resize(i + 2 + (b[i + 2] << 8 | b[i + 3]));
      break;
    }
  }
  return b;
}

// A PNG whose header claims width x height (checksum kept right), its data that of an 8 x 8 image.
std::vector<uint8_t> PngClaiming(int width, int height) {
  std::vector<uint8_t> b = fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xff3080c0));
  PutBe32(b, 16, uint32_t(width));
  PutBe32(b, 20, uint32_t(height));
  PutBe32(b, 29, uint32_t(crc32(0, b.data() + 12, 17)));
  return b;
}

// A 1-bit BMP header (two palette entries) claiming width x height, with dataRows rows of data.
std::vector<uint8_t> Bmp1Claiming(int width, int height, int dataRows) {
  const size_t stride = (size_t(width) + 31) / 32 * 4;
  std::vector<uint8_t> b(62 + stride * size_t(dataRows), 0);
  b[0] = 'B';
  b[1] = 'M';
  PutLe32(b, 10, 62);
  PutLe32(b, 14, 40);
  PutLe32(b, 18, uint32_t(width));
  PutLe32(b, 22, uint32_t(height));
  PutLe16(b, 26, 1);
  PutLe16(b, 28, 1);
  PutLe32(b, 58, 0x00ffffff);
  return b;
}

// An uncompressed (type 2) or run-length (type 10) 32-bit TGA claiming width x height, size bytes.
std::vector<uint8_t> TgaClaiming(int width, int height, uint8_t type, size_t size) {
  std::vector<uint8_t> b(size, 0x7f);
  std::fill(b.begin(), b.begin() + 18, 0);
  b[2] = type;
  PutLe16(b, 12, uint32_t(width));
  PutLe16(b, 14, uint32_t(height));
  b[16] = 32;
  b[17] = 8;
  return b;
}

bool EngineDecodes(const std::vector<uint8_t>& file) {
  const std::span<const uint8_t> s(file);
  return ZQX_DecodeBMP(s) || ZQX_DecodeTGA(s) || ZQX_DecodeJPG(s) || ZQX_DecodeAlphaBMP(s);
}
bool PlatformDecodes(const std::vector<uint8_t>& file) {
  image::Image img;
  image::Info info;
  const bool decoded = image::Decode(file.data(), file.size(), &img);
  EXPECT_EQ(decoded, image::ReadInfo(file.data(), file.size(), &info));
  return decoded;
}

TEST(DecoderLimits, ClaimsPastTheBoundsOrTheDataAreRefused) {
  unsetenv("DEMO_MAX_IMAGE_PIXELS");
  const std::vector<uint32_t> solid = fixtures::Solid(8, 8, 0xff3080c0);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    bool engine, platform;  // whether each family decodes it
  } cases[] = {
      {"8 x 8 JPEG", fixtures::Jpeg(8, 8, solid), true, true},
      {"8 x 8 BMP", fixtures::Bmp24(8, 8, solid), true, true},
      {"8 x 8 TGA", fixtures::Tga(8, 8, solid, 32), true, true},
      {"8 x 8 PNG", fixtures::PngRgba(8, 8, solid), false, true},
      {"truncated JPEG header claiming 10512 x 16193", JpegClaiming(10512, 16193), false, false},
      {"truncated JPEG header claiming 4096 x 4096", JpegClaiming(4096, 4096), false, false},
      {"PNG claiming 16384 x 4096 with 8 x 8 of data", PngClaiming(16384, 4096), false, false},
      {"1-bit BMP of 16384 x 16384 (past the pixel bound)", Bmp1Claiming(16384, 16384, 4), false, false},
      {"1-bit BMP claiming 8192 x 8192 with 4 rows", Bmp1Claiming(8192, 8192, 4), false, false},
      {"1-bit BMP of 64 x 64, whole", Bmp1Claiming(64, 64, 64), true, true},
      {"98-byte TGA claiming 6168 x 6168", TgaClaiming(6168, 6168, 2, 98), false, false},
      {"98-byte run-length TGA claiming 6168 x 6168", TgaClaiming(6168, 6168, 10, 98), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EngineDecodes(c.file), c.engine) << c.what;
    EXPECT_EQ(PlatformDecodes(c.file), c.platform) << c.what;
  }
}

TEST(DecoderLimits, ThePixelBoundIsASetting) {
  const std::vector<uint32_t> solid = fixtures::Solid(8, 8, 0xff3080c0);
  const std::vector<std::vector<uint8_t>> files = {fixtures::Jpeg(8, 8, solid), fixtures::Bmp24(8, 8, solid),
                                                   fixtures::Tga(8, 8, solid, 32), fixtures::PngRgba(8, 8, solid)};
  for (const char* bound : {"63", "64"}) {
    setenv("DEMO_MAX_IMAGE_PIXELS", bound, 1);
    const bool fits = std::string(bound) == "64";
    for (size_t i = 0; i < files.size(); ++i) {
      if (i < 3) {
        EXPECT_EQ(EngineDecodes(files[i]), fits) << "file " << i << " bound " << bound;
      }
      EXPECT_EQ(PlatformDecodes(files[i]), fits) << "file " << i << " bound " << bound;
    }
  }
  unsetenv("DEMO_MAX_IMAGE_PIXELS");
}

}  // namespace
