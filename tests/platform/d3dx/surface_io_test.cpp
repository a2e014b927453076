// Saving a surface as a 24-bit bottom-up BMP, and failing cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/d3dx/surface_io.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/test_support.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

class SurfaceIoTest : public SceneDeviceTest {};

TEST_F(SurfaceIoTest, WritesBottomUpPaddedBmp) {
  Ref<IDirect3DSurface8> surface;
  ASSERT_EQ(device_->CreateImageSurface(5, 3, D3DFMT_A8R8G8B8, surface.put()), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
          0x80000000u | (uint32_t(x * 50) << 16) | (uint32_t(y * 100) << 8) | 7;
  surface->UnlockRect();

  const std::string dir = testsupport::FreshDir();
  const std::string path = dir + "/image425.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_BMP, surface.get(), nullptr, nullptr), D3D_OK);
  const auto bmp = testsupport::ReadFile(path);
  const size_t row = 16;  // 5 * 3 = 15 bytes padded to 16
  ASSERT_EQ(bmp.size(), 54 + row * 3);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 10), 54u);
  EXPECT_EQ(U32(bmp, 14), 40u);
  EXPECT_EQ(U32(bmp, 18), 5u);
  EXPECT_EQ(U32(bmp, 22), 3u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(U32(bmp, 30), 0u);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const size_t at = 54 + row * (2 - y) + 3 * x;  // first file row = bottom row
      EXPECT_EQ(bmp[at], 7);
      EXPECT_EQ(bmp[at + 1], y * 100);
      EXPECT_EQ(bmp[at + 2], x * 50);
    }
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(SurfaceIoTest, FailsWithoutLeavingFiles) {
  Ref<IDirect3DSurface8> surface;
  ASSERT_EQ(device_->CreateImageSurface(2, 2, D3DFMT_A8R8G8B8, surface.put()), D3D_OK);
  const std::string dir = testsupport::FreshDir();
  const std::string unwritable = dir + "/no/such/folder/shot.bmp";
  EXPECT_TRUE(FAILED(D3DXSaveSurfaceToFileA(unwritable.c_str(), D3DXIFF_BMP, surface.get(), nullptr, nullptr)));
  EXPECT_TRUE(FAILED(D3DXSaveSurfaceToFileA((dir + "/a.png").c_str(), D3DXIFF_PNG, surface.get(), nullptr, nullptr)));
  EXPECT_TRUE(FAILED(D3DXSaveSurfaceToFileA((dir + "/b.bmp").c_str(), D3DXIFF_BMP, nullptr, nullptr, nullptr)));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
