// The engine's image decoders: acceptance tables for BMP, alpha-map BMP, TGA and JPEG (fixtures
// made here), pixel values and row order, decoder choice by extension, alpha-map combination.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "engine/image_loaders.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

// Appends the low 16 bits of v as two bytes, low byte first; any higher bits are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xff);
  b.push_back((v >> 8) & 0xff);
}
// Writes a little-endian 32-bit word as two Put16 calls, low half first, so 0x12345678 becomes 78
// 56 34 12.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}

// A BMP made to order. pixel(x, y) gives a palette index or 0xRRGGBB for image row y (top first).
struct BmpRecipe {
  // Goes into the header's bit count and picks how MakeBmp packs each pixel value; a depth with no
  // case in that switch still gets a header, but its rows stay all zero.
  int bits = 24;
  // A negative height is written into the header as it stands, while MakeBmp writes rows from its
  // absolute value, still bottom row first.
  int32_t width = 1, height = 1;
  uint16_t planes = 1;
  uint32_t compression = 0;
  // The first two bytes of the file, so one test can spoil the signature.
  char sig[2] = {'B', 'M'};
  // Only the first 2^bits entries are written; any place past the end of this vector is written as
  // zero.
  std::vector<uint32_t> palette;
  std::function<uint32_t(int, int)> pixel = [](int, int) { return 0u; };
};

// The file is a 14-byte file header and a 40-byte info header (54 bytes), then 4-byte palette
// entries for depths up to 8, then rows padded to whole 4-byte words.
std::vector<uint8_t> MakeBmp(const BmpRecipe& s) {
  const uint32_t entries = s.bits <= 8 ? 1u << s.bits : 0;
  const int32_t rows = s.height < 0 ? -s.height : s.height;
  // Row bytes rounded up to a multiple of 4. At 1 bit and width 33 this gives (33 + 31) / 32 × 4 =
  // 8 bytes; at 24 bits and width 7 it pads 21 bytes to 24.
  const size_t stride = (static_cast<size_t>(s.bits) * s.width + 31) / 32 * 4;
  // Pixel data starts right after the palette; an 8-bit file gives 54 + 256 × 4 = 1078.
  const uint32_t offset = 54 + entries * 4;
  std::vector<uint8_t> b;
  b.push_back(s.sig[0]);
  b.push_back(s.sig[1]);
  Put32(b, offset + static_cast<uint32_t>(stride * rows));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(s.width));
  Put32(b, static_cast<uint32_t>(s.height));
  Put16(b, s.planes);
  Put16(b, static_cast<uint32_t>(s.bits));
  Put32(b, s.compression);
  // The image size, the two resolutions and the two colour counts of the info header, all left
  // zero.
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  for (uint32_t i = 0; i < entries; ++i) Put32(b, i < s.palette.size() ? s.palette[i] : 0);
  for (int32_t fy = 0; fy < rows; ++fy) {
    const int y = rows - 1 - fy;  // bottom row first
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < s.width; ++x) {
      const uint32_t v = s.pixel(x, y);
      switch (s.bits) {
        // At 1 bit the leftmost pixel takes the highest bit of its byte; at 4 bits an even x takes
        // the high nibble.
        case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 16: row[2 * x] = v & 0xff, row[2 * x + 1] = (v >> 8) & 0xff; break;
        // 0xRRGGBB is stored as blue, green, red in file order.
        case 24: row[3 * x] = v & 0xff, row[3 * x + 1] = (v >> 8) & 0xff, row[3 * x + 2] = (v >> 16) & 0xff; break;
        case 32:
          for (int k = 0; k < 4; ++k) row[4 * x + k] = (v >> (8 * k)) & 0xff;
          break;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// A TGA made to order: header, then rows bottom first with 2 or 4 bytes per pixel as given.
std::vector<uint8_t> MakeTga(uint8_t type, uint8_t depth, int width, int height, std::function<uint32_t(int, int)> pixel) {
  // An 18-byte zeroed header with no ID field and no colour map. Byte 2 is the image type, bytes
  // 12 to 15 the width and height (little-endian), and byte 16 the depth.
  std::vector<uint8_t> b(18, 0);
  b[2] = type;
  b[12] = width & 0xff, b[13] = width >> 8;
  b[14] = height & 0xff, b[15] = height >> 8;
  b[16] = depth;
  // 15 and 16 bits both take 2 bytes and 32 bits takes 4. A depth of 24 gives 3 bytes and 8 gives
  // 1, so the refused-depth tests still get files of the right length.
  const int bytes = (depth + 7) / 8;
  for (int fy = 0; fy < height; ++fy)
    for (int x = 0; x < width; ++x) {
      // File row fy holds image row height − 1 − fy, so the pixel lambda always sees top-first
      // rows.
      const uint32_t v = pixel(x, height - 1 - fy);
      for (int k = 0; k < bytes; ++k) b.push_back((v >> (8 * k)) & 0xff);
    }
  return b;
}

// A JPEG of the given components (3 colour or 1 grey), every pixel set to the same sample values.
std::vector<uint8_t> MakeJpeg(int components, int width, int height, const uint8_t sample[3]) {
  if (components == 1) return fixtures::JpegGrey(width, height, std::vector<uint8_t>(size_t(width) * height, sample[0]), 100);
  // Colour samples are packed as opaque ARGB for the colour fixture.
  const uint32_t argb = 0xFF000000u | uint32_t(sample[0]) << 16 | uint32_t(sample[1]) << 8 | sample[2];
  return fixtures::Jpeg(width, height, fixtures::Solid(width, height, argb), 100);
}

TEST(EngineImageBmp, AcceptedDepthsDecodeEveryPixelTopRowFirst) {
  // Widths where the bits of a row are not a whole number of bytes check the row padding.
  struct Case {
    int bits, width;
  } cases[] = {{1, 33}, {1, 3}, {4, 9}, {4, 1}, {8, 5}, {24, 7}, {24, 1}};
  for (const Case& c : cases) {
    BmpRecipe s;
    s.bits = c.bits;
    s.width = c.width;
    s.height = 3;
    const uint32_t entries = c.bits <= 8 ? 1u << c.bits : 0;
    // Each entry has alpha 0x80 and a colour that differs from its neighbours, so a wrong index or
    // a dropped alpha shows up.
    for (uint32_t i = 0; i < entries; ++i) s.palette.push_back(0x80000000u | (i * 0x010203u));
    // 24-bit pixels vary with both x and y. Palette indices cycle as (x + 2y) mod the entry count,
    // so at 1 bit neighbouring pixels and rows alternate.
    s.pixel = [&](int x, int y) {
      return c.bits == 24 ? static_cast<uint32_t>(0x102030 + x * 0x010000 + y * 0x000100)
                          : static_cast<uint32_t>(x + 2 * y) % entries;
    };
    const auto image = ZQX_DecodeBMP(MakeBmp(s));
    ASSERT_TRUE(image) << c.bits << " bits, width " << c.width;
    ASSERT_EQ(image->width, static_cast<uint32_t>(c.width));
    ASSERT_EQ(image->height, 3u);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Palette entries keep their fourth byte as alpha; 24-bit pixels have alpha 0.
        const uint32_t want = c.bits == 24 ? s.pixel(x, y) : s.palette[s.pixel(x, y)];
        ASSERT_EQ(image->pixels[y * c.width + x], want) << c.bits << " bits at " << x << "," << y;
      }
  }
}

// The base is an 8-bit 4 × 2 file of 1078 + 2 × 4 = 1086 bytes. Each refusal below comes from a
// single change to it.
TEST(EngineImageBmp, RefusedFiles) {
  auto base = [] {
    BmpRecipe s;
    s.bits = 8;
    s.width = 4;
    s.height = 2;
    return s;
  };
  struct Case {
    const char* what;
    std::function<void(BmpRecipe&)> change;
    // The last two cuts remove the 8 pixel bytes plus 1000 of the 1024 palette bytes, or plus the
    // palette and 20 bytes of the info header, leaving a 34-byte file.
    size_t cut;  // bytes removed from the end
  } cases[] = {
      {"16 bits", [](BmpRecipe& s) { s.bits = 16; }, 0},
      {"32 bits", [](BmpRecipe& s) { s.bits = 32; }, 0},
      {"2 bits", [](BmpRecipe& s) { s.bits = 2; }, 0},
      {"run-length", [](BmpRecipe& s) { s.compression = 1; }, 0},
      {"two planes", [](BmpRecipe& s) { s.planes = 2; }, 0},
      {"signature", [](BmpRecipe& s) { s.sig[1] = 'A'; }, 0},
      {"top-down", [](BmpRecipe& s) { s.height = -2; }, 0},
      {"zero width", [](BmpRecipe& s) { s.width = 0; }, 0},
      {"huge", [](BmpRecipe& s) { s.width = 1 << 20; s.height = 1; }, 0},
      {"short last row", [](BmpRecipe&) {}, 1},
      {"short palette", [](BmpRecipe&) {}, 8 + 1000},
      {"short header", [](BmpRecipe&) {}, 8 + 1024 + 20},
  };
  for (const Case& c : cases) {
    BmpRecipe s = base();
    c.change(s);
    std::vector<uint8_t> file = MakeBmp(s);
    // std::min keeps a cut larger than the file from wrapping the unsigned size.
    file.resize(file.size() - std::min(c.cut, file.size()));
    EXPECT_FALSE(ZQX_DecodeBMP(file)) << c.what;
  }
  // The unchanged base decodes, so each refusal above comes from its change. The "huge" file is
  // complete (a 1 MiB row), so it is refused for its size alone.
  EXPECT_TRUE(ZQX_DecodeBMP(MakeBmp(base())));
  // A pixel-data offset beyond the end.
  std::vector<uint8_t> file = MakeBmp(base());
  // Bytes 10 to 13 hold the pixel-data offset, here set to 0x7FFFFFFF.
  file[10] = 0xff, file[11] = 0xff, file[12] = 0xff, file[13] = 0x7f;
  EXPECT_FALSE(ZQX_DecodeBMP(file));
  EXPECT_FALSE(ZQX_DecodeBMP({}));
}

TEST(EngineImageBmp, AlphaMapsAreRawIndicesOfEightBitFiles) {
  BmpRecipe s;
  s.bits = 8;
  s.width = 3;
  s.height = 2;
  // Every entry maps to the same colour with alpha 0, so decoding through the palette would lose
  // the index values checked below.
  s.palette.assign(256, 0x00ffffffu);  // the palette is ignored
  s.pixel = [](int x, int y) { return static_cast<uint32_t>(10 * y + x); };
  const auto alpha = ZQX_DecodeAlphaBMP(MakeBmp(s));
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->width, 3u);
  // The rows come back top row first: row 0 holds 0, 1, 2 and row 1 holds 10, 11, 12.
  EXPECT_EQ(alpha->alpha, (std::vector<uint8_t>{0, 1, 2, 10, 11, 12}));
  for (int bits : {1, 4, 24}) {
    s.bits = bits;
    s.pixel = [](int, int) { return 1u; };
    EXPECT_FALSE(ZQX_DecodeAlphaBMP(MakeBmp(s))) << bits;
  }
  s.bits = 8;
  s.compression = 1;
  EXPECT_FALSE(ZQX_DecodeAlphaBMP(MakeBmp(s)));
}

TEST(EngineImageTga, SixteenAndThirtyTwoBitsAccepted) {
  // 16 bits: 5-bit channels times 8 (bit 15 ignored, alpha 0); rows bottom first in the file.
  const auto t16 = ZQX_DecodeTGA(MakeTga(2, 16, 2, 2, [](int x, int y) -> uint32_t {
    // 0xFC01 has red bits 31, green 0 and blue 1, so it becomes red 0xF8 and blue 0x08. 0x03E0 is
    // green 31 alone.
    if (y == 0) return x == 0 ? 0xFC01u : 0x03E0u;  // top row: red 31 + blue 1 (bit 15 set), green 31
    return x == 0 ? 0x7FFFu : 0u;
  }));
  ASSERT_TRUE(t16);
  EXPECT_EQ(t16->pixels, (std::vector<uint32_t>{0x00F80008u, 0x0000F800u, 0x00F8F8F8u, 0u}));
  // Depth 15 is read like 16: 0x0421 holds 1 in each channel, which becomes 8 in each.
  const auto t15 = ZQX_DecodeTGA(MakeTga(2, 15, 1, 1, [](int, int) { return 0x0421u; }));
  ASSERT_TRUE(t15);
  EXPECT_EQ(t15->pixels[0], 0x00080808u);
  // 32 bits: the little-endian word as it is, alpha included.
  const auto t32 = ZQX_DecodeTGA(MakeTga(2, 32, 1, 2, [](int, int y) { return y == 0 ? 0x80112233u : 0x01020304u; }));
  ASSERT_TRUE(t32);
  EXPECT_EQ(t32->pixels, (std::vector<uint32_t>{0x80112233u, 0x01020304u}));
}

TEST(EngineImageTga, RefusedFiles) {
  const auto px = [](int, int) { return 0x11223344u; };
  EXPECT_FALSE(ZQX_DecodeTGA(MakeTga(2, 24, 2, 2, px))) << "24 bits";
  EXPECT_FALSE(ZQX_DecodeTGA(MakeTga(2, 8, 2, 2, px))) << "8 bits";
  // Type 2 is uncompressed true colour; 10, 1 and 3 are the run-length, colour-mapped and grey
  // types. Depth 24 is refused even with type 2.
  EXPECT_FALSE(ZQX_DecodeTGA(MakeTga(10, 32, 2, 2, px))) << "run-length";
  EXPECT_FALSE(ZQX_DecodeTGA(MakeTga(1, 16, 2, 2, px))) << "colour-mapped";
  EXPECT_FALSE(ZQX_DecodeTGA(MakeTga(3, 16, 2, 2, px))) << "grey";
  EXPECT_FALSE(ZQX_DecodeTGA(MakeTga(2, 32, 0, 2, px))) << "empty";
  std::vector<uint8_t> cut = MakeTga(2, 32, 2, 2, px);
  cut.pop_back();
  EXPECT_FALSE(ZQX_DecodeTGA(cut)) << "short pixel data";
  EXPECT_FALSE(ZQX_DecodeTGA(std::vector<uint8_t>(17, 0))) << "short header";
}

TEST(EngineImageJpg, ColourFilesDecodeGreyAndDamagedFilesAreRefused) {
  const uint8_t colour[3] = {200, 40, 90};
  const std::vector<uint8_t> jpg = MakeJpeg(3, 16, 8, colour);
  const auto image = ZQX_DecodeJPG(jpg);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->height, 8u);
  // Index 8 × 16 / 2 + 4 = 68 is row 4, column 4. The tolerance of 3 allows for lossy coding, and
  // the alpha comes out 0 even though the fixture was made opaque.
  const uint32_t p = image->pixels[8 * 16 / 2 + 4];
  EXPECT_EQ(p >> 24, 0u);  // alpha 0
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xff), 200, 3);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xff), 40, 3);
  EXPECT_NEAR(static_cast<int>(p & 0xff), 90, 3);

  const uint8_t grey[3] = {128, 0, 0};
  EXPECT_FALSE(ZQX_DecodeJPG(MakeJpeg(1, 16, 8, grey))) << "grey-scale";
  std::vector<uint8_t> truncated(jpg.begin(), jpg.begin() + jpg.size() / 2);
  EXPECT_FALSE(ZQX_DecodeJPG(truncated)) << "truncated";
  EXPECT_FALSE(ZQX_DecodeJPG(std::vector<uint8_t>(100, 0x42))) << "not a JPEG";
  EXPECT_FALSE(ZQX_DecodeJPG({}));
}

TEST(EngineImageFiles, DecoderChosenByExtension) {
  const std::string dir = testsupport::FreshDir();
  BmpRecipe s;
  s.pixel = [](int, int) { return 0x123456u; };
  const std::vector<uint8_t> bmp = MakeBmp(s);
  const uint8_t colour[3] = {10, 20, 30};
  // The extension match ignores case (.BMP, .Jpg). The decoder is picked by the name alone: BMP
  // bytes named .tga are refused, and .jpeg is not recognised.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/a.BMP", bmp));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/b.bmp.jpeg", MakeJpeg(3, 8, 8, colour)));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/c.Jpg", MakeJpeg(3, 8, 8, colour)));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/d.tga", MakeTga(2, 32, 1, 1, [](int, int) { return 7u; })));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/e", bmp));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/f.tga", bmp));

  const auto a = ZQX_LoadImage(dir + "/a.BMP");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->pixels[0], 0x123456u);
  EXPECT_FALSE(ZQX_LoadImage(dir + "/b.bmp.jpeg")) << "jpeg is not a known extension";
  EXPECT_TRUE(ZQX_LoadImage(dir + "/c.Jpg"));
  EXPECT_TRUE(ZQX_LoadImage(dir + "/d.tga"));
  EXPECT_FALSE(ZQX_LoadImage(dir + "/e")) << "no extension";
  EXPECT_FALSE(ZQX_LoadImage(dir + "/f.tga")) << "a BMP named .tga";
  EXPECT_FALSE(ZQX_LoadImage(dir + "/missing.bmp"));
  EXPECT_FALSE(ZQX_LoadAlphaBMP(dir + "/missing.a"));
}

TEST(EngineImageAlpha, AlphaMapReplacesTheTopByteAndIsStretchedByNearestSample) {
  ZQX_Bitmap colour{4, 2, std::vector<uint32_t>(8, 0xFF102030u)};
  ZQX_AlphaBitmap same{4, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // At equal sizes each alpha byte becomes the top byte of its pixel, and the colour bytes are
  // kept.
  ZQX_ApplyAlphaMap(colour, same);
  EXPECT_EQ(colour.pixels[0], 0x01102030u);
  EXPECT_EQ(colour.pixels[7], 0x08102030u);

  // Half the size: each alpha byte covers a 2 x 2 block.
  ZQX_Bitmap big{4, 4, std::vector<uint32_t>(16, 0x00ABCDEFu)};
  ZQX_AlphaBitmap half{2, 2, {10, 20, 30, 40}};
  ZQX_ApplyAlphaMap(big, half);
  const uint8_t want[16] = {10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(big.pixels[i], (static_cast<uint32_t>(want[i]) << 24) | 0xABCDEFu) << i;
  // The alpha map passed in is itself stretched to the colour size: after the call it is 4 wide
  // and holds 16 bytes.
  EXPECT_EQ(half.width, 4u);
  EXPECT_EQ(half.alpha.size(), 16u);

  // Larger alpha map: every third byte of a 3:1 map.
  ZQX_Bitmap small{2, 1, {0, 0}};
  // Pixel x takes the alpha at x × 6 / 2, here indices 0 and 3, which hold values 1 and 4.
  ZQX_AlphaBitmap wide{6, 1, {1, 2, 3, 4, 5, 6}};
  ZQX_ApplyAlphaMap(small, wide);
  EXPECT_EQ(small.pixels, (std::vector<uint32_t>{0x01000000u, 0x04000000u}));

  // An empty alpha map gives alpha 0 instead of reading outside it.
  ZQX_Bitmap lone{1, 1, {0xFF000001u}};
  // A default map is empty: the pixel keeps its colour bytes and gets alpha 0.
  ZQX_AlphaBitmap none;
  ZQX_ApplyAlphaMap(lone, none);
  EXPECT_EQ(lone.pixels[0], 0x00000001u);
}

}  // namespace

namespace {

TEST(EngineImageFiles, DamagedHeadersNeverBreakTheDecoders) {
  BmpRecipe s;
  s.bits = 4;
  s.width = 5;
  s.height = 3;
  // A 4-bit 5 × 3 file is 54 + 64 + 3 × 4 = 130 bytes, so the first 60 bytes cover the headers and
  // part of the palette.
  const std::vector<uint8_t> bmp = MakeBmp(s);
  const std::vector<uint8_t> tga = MakeTga(2, 16, 5, 3, [](int x, int) { return static_cast<uint32_t>(x); });
  const uint8_t colour[3] = {1, 2, 3};
  const std::vector<uint8_t> jpg = MakeJpeg(3, 8, 8, colour);
  uint32_t seed = 777;
  // A fixed-seed linear congruential generator makes every round repeat exactly from run to run.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 2000; ++round) {
    for (const std::vector<uint8_t>* file : {&bmp, &tga, &jpg}) {
      std::vector<uint8_t> damaged = *file;
      // Only the first 60 bytes are damaged, but the 48-byte TGA is damaged anywhere, and the JPEG
      // anywhere too.
      const size_t head = std::min<size_t>(damaged.size(), file == &jpg ? damaged.size() : 60);
      // Three bytes are replaced, each place taken from one draw and its value from the top byte
      // of the next.
      for (int i = 0; i < 3; ++i) damaged[next() % head] = static_cast<uint8_t>(next() >> 24);
      const auto image = file == &bmp ? ZQX_DecodeBMP(damaged) : file == &tga ? ZQX_DecodeTGA(damaged) : ZQX_DecodeJPG(damaged);
      // An accepted image must hold exactly width × height pixels.
      if (image) {
        ASSERT_EQ(image->pixels.size(), static_cast<size_t>(image->width) * image->height);
      }
      // Every damaged file, TGA and JPEG included, is also given to the alpha-map decoder.
      const auto alpha = ZQX_DecodeAlphaBMP(damaged);
      if (alpha) {
        ASSERT_EQ(alpha->alpha.size(), static_cast<size_t>(alpha->width) * alpha->height);
      }
    }
  }
}

}  // namespace
