// An image bomb in the archive: a few kilobytes of PNG that decode to the most pixels
// DEMO_MAX_IMAGE_PIXELS allows. Loading it as an archive image holds a bounded number of bytes
// per allowed pixel at its peak (the system copy of its levels and the GL texture), so the
// default bound keeps one such image well under 1.5 GB; a header past the bound allocates nothing.
// Many distinct bombs alive at once are held by the device's texture memory (DEMO_MAX_TEXTURE_BYTES):
// past it an image is refused with a line naming it, and what was loaded stays.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx/texture.h"
#include "platform/os/settings.h"
#include "sprites/zip_sprite.h"
#include "tests/sprites/zip_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_support.h"

namespace {

using namespace ziptest;

class ImageBombTest : public ZipDeviceTest {
 protected:
  void TearDown() override {
    unsetenv("DEMO_MAX_IMAGE_PIXELS");
    unsetenv("DEMO_MAX_TEXTURE_BYTES");
    ZipDeviceTest::TearDown();
  }
};

TEST_F(ImageBombTest, AnArchiveImageAtThePixelBoundHoldsBoundedMemory) {
  if (testsupport::kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer's quarantine and shadow memory are no part of what a load holds";
  // 2048 x 2048 grey zeros: 4 Mi pixels from about 4 KB of PNG.
  constexpr int kSide = 2048;
  constexpr uint64_t kPixels = uint64_t{kSide} * kSide;
  const std::vector<uint8_t> bomb = fixtures::PngGrey(kSide, kSide, std::vector<uint8_t>(kPixels, 0));
  ASSERT_LT(bomb.size(), 64u * 1024);
  WriteArchive("demo.bin", {{"bomb.png", bomb, false}, {"small.png", SolidPng(8, 8, kRed), false}},
               os::ArchivePassword());
  const std::string password = os::ArchivePassword();
  struct Case {
    uint64_t bound;            // DEMO_MAX_IMAGE_PIXELS
    bool loads;                // whether the image becomes a texture
    uint64_t mostBytesPerPixel;  // peak growth over kPixels
  } cases[] = {
      // One pixel short of the bound: refused from the header, before any pixel is allocated.
      {kPixels - 1, false, 1},
      // At the bound: the decoded pixels kept as the texture's system copy (4 bytes a pixel), its
      // smaller levels (4/3) and the GL copy of all levels (16/3), 10.7 bytes a pixel, are all the
      // load may hold at once; one more whole copy of the image would pass 12. At the default
      // 64 Mi pixels, 12 bytes a pixel is 768 MiB.
      {kPixels, true, 12},
  };
  for (const Case& c : cases) {
    setenv("DEMO_MAX_IMAGE_PIXELS", std::to_string(c.bound).c_str(), 1);
    std::unique_ptr<CZipSprite> sprite;
    const uint64_t growth = testsupport::PeakResidentGrowth(
        [&] { sprite = std::make_unique<CZipSprite>("demo.bin", "bomb.png", password.c_str(), 255, 255, 255, 255,
                                                   device_.get()); });
    EXPECT_EQ(sprite->Texture() != nullptr, c.loads) << c.bound;
    EXPECT_LE(growth, kPixels * c.mostBytesPerPixel) << c.bound << ": " << growth / double(kPixels)
                                                     << " bytes a pixel at the peak";
  }
}

// Sixteen distinct bombs, each 1024 x 1024 (5 1/3 MiB of texture with its smaller levels), under
// texture memory for three: the first three load, every later one is refused with its line, and
// the memory held at the peak is that of the three (twice over: system and GL copies) and the one
// being decoded, not of sixteen. Letting one go gives its memory back to the next.
TEST_F(ImageBombTest, DistinctBombsAliveAtOnceAreHeldToTextureMemory) {
  constexpr int kSide = 1024, kBombs = 16, kFits = 3;
  constexpr uint64_t kPixels = uint64_t{kSide} * kSide;
  constexpr uint64_t kTextureBytes = [] {  // every level down to 1 x 1, 4 bytes a pixel
    uint64_t bytes = 0;
    for (uint64_t side = kSide; side >= 1; side /= 2) bytes += side * side * 4;
    return bytes;
  }();
  std::vector<ziptool::Entry> entries;
  for (int i = 0; i < kBombs; ++i)
    entries.push_back({"bomb" + std::to_string(i) + ".png",
                       fixtures::PngGrey(kSide, kSide, std::vector<uint8_t>(kPixels, uint8_t(i))), false});
  WriteArchive("demo.bin", entries, os::ArchivePassword());
  const std::string password = os::ArchivePassword();
  setenv("DEMO_MAX_TEXTURE_BYTES", std::to_string(kFits * kTextureBytes + kTextureBytes / 2).c_str(), 1);
  const UINT availableBefore = device_->GetAvailableTextureMem();

  std::vector<std::unique_ptr<CZipSprite>> sprites;
  testsupport::StderrCapture capture;
  const uint64_t growth = testsupport::PeakResidentGrowth([&] {
    for (const ziptool::Entry& e : entries) {
      sprites.push_back(std::make_unique<CZipSprite>("demo.bin", e.name.c_str(), password.c_str(), 255, 255, 255, 255,
                                                     device_.get()));
      ReportArchiveLoad(*sprites.back(), "demo.bin", e.name.c_str(), false);
    }
  });
  const std::string err = capture.Take();
  for (int i = 0; i < kBombs; ++i) {
    EXPECT_EQ(sprites[i]->Texture() != nullptr, i < kFits) << i;
    const std::string line = "demo.bin: the image bomb" + std::to_string(i) + ".png in the archive " +
                             d3dx::kImageOverBudget;
    EXPECT_EQ(err.find(line) != std::string::npos, i >= kFits) << i << "\n" << err;
  }
  EXPECT_EQ(device_->GetAvailableTextureMem(), availableBefore - kFits * kTextureBytes);
  if (!testsupport::kAddressSanitizer) {
    EXPECT_LE(growth, (2 * kFits + 2) * kTextureBytes) << growth / double(kTextureBytes) << " textures' worth";
  }

  sprites[0].reset();
  CZipSprite again("demo.bin", entries.back().name.c_str(), password.c_str(), 255, 255, 255, 255, device_.get());
  EXPECT_NE(again.Texture(), nullptr);
  EXPECT_NE(sprites[1]->Texture(), nullptr);
}

}  // namespace
