// Textures from image files and memory, and surfaces filled from memory, read back through
// LockRect: sizes, formats, mip chains, filters, colour key and failures.
#include <gtest/gtest.h>

#include "platform/d3dx/texture.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

int Channel(uint32_t p, int shift) { return (p >> shift) & 0xff; }

class TextureTest : public SceneDeviceTest {
 protected:
  // Level pixels as ARGB words (the texture must be 32-bit).
  std::vector<uint32_t> Level(IDirect3DTexture8* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    D3DLOCKED_RECT locked{};
    std::vector<uint32_t> out;
    if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) return out;
    for (UINT y = 0; y < desc.Height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
      out.insert(out.end(), row, row + desc.Width);
    }
    texture->UnlockRect(level);
    return out;
  }
};

TEST_F(TextureTest, KeepsFileSizeFormatAndBuildsTheFullChain) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    D3DFORMAT format;
    UINT width, height, levels;
  };
  const Case cases[] = {
      {"png with alpha", fixtures::PngRgba(5, 3, fixtures::Solid(5, 3, 0x80102030)), D3DFMT_A8R8G8B8, 5, 3, 3},
      {"png opaque", fixtures::PngRgb(100, 60, fixtures::Solid(100, 60, 0xff102030)), D3DFMT_X8R8G8B8, 100, 60, 7},
      {"jpeg", fixtures::Jpeg(16, 16, fixtures::Solid(16, 16, 0xff808080)), D3DFMT_X8R8G8B8, 16, 16, 5},
      {"bmp", fixtures::Bmp24(7, 1, fixtures::Solid(7, 1, 0xff00ff00)), D3DFMT_X8R8G8B8, 7, 1, 3},
      {"tga 32", fixtures::Tga(2, 2, fixtures::Solid(2, 2, 0x40ff0000), 32), D3DFMT_A8R8G8B8, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<IDirect3DTexture8> texture;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.get(), c.file.data(), UINT(c.file.size()), 0, 0, 0, 0,
                                                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  &info, nullptr, texture.put()),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, c.width);
    EXPECT_EQ(desc.Height, c.height);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(texture->GetLevelCount(), c.levels);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
  }
}

TEST_F(TextureTest, PixelsAndMipLevelsAreBoxAverages) {
  // 4x4 in 2x2 blocks: red, green / blue, transparent white.
  std::vector<uint32_t> p(16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) p[y * 4 + x] = y < 2 ? (x < 2 ? 0xffff0000 : 0xff00ff00) : (x < 2 ? 0xff0000ff : 0x00ffffff);
  const auto file = fixtures::PngRgba(4, 4, p);
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device_.get(), file.data(), UINT(file.size()), texture.put()), D3D_OK);
  ASSERT_EQ(texture->GetLevelCount(), 3u);
  EXPECT_EQ(Level(texture.get(), 0), p);
  EXPECT_EQ(Level(texture.get(), 1), (std::vector<uint32_t>{0xffff0000, 0xff00ff00, 0xff0000ff, 0x00ffffff}));
  const auto top = Level(texture.get(), 2);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_NEAR(Channel(top[0], 24), 191, 1);
  EXPECT_NEAR(Channel(top[0], 16), 128, 1);
}

TEST_F(TextureTest, RequestedSizeFilterNoneAndColourKey) {
  // 2x2: opaque black (the key), red; green, half-transparent blue.
  const std::vector<uint32_t> p = {0xff000000, 0xffff0000, 0xff00ff00, 0x800000ff};
  const auto file = fixtures::PngRgba(2, 2, p);
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.get(), file.data(), UINT(file.size()), 4, 3, 1, 0,
                                                D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_NONE, D3DX_DEFAULT,
                                                0xff000000, nullptr, nullptr, texture.put()),
            D3D_OK);
  // Asked for the default pool, filled through the managed one (still lockable afterwards).
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  const auto level = Level(texture.get(), 0);
  ASSERT_EQ(level.size(), 12u);
  const std::vector<uint32_t> expected = {0, 0xffff0000, 0, 0, 0xff00ff00, 0x800000ff, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(level, expected);

  // A resampling filter stretches to the requested size instead.
  const auto flat = fixtures::PngRgb(3, 3, fixtures::Solid(3, 3, 0xff336699));
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.get(), flat.data(), UINT(flat.size()), 8, 8, 1, 0,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_DEFAULT,
                                                0, nullptr, nullptr, texture.put()),
            D3D_OK);
  for (uint32_t px : Level(texture.get(), 0)) ASSERT_EQ(px, 0xff336699u);
}

TEST_F(TextureTest, FilesThroughPathsAndFailures) {
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(testsupport::WriteFile(dir + "/Sub/Pic.png", fixtures::PngRgba(3, 2, fixtures::Solid(3, 2, 0xff123456))));
  ASSERT_TRUE(testsupport::WriteFile(dir + "/junk.png", {'n', 'o', 'p', 'e'}));
  Ref<IDirect3DTexture8> texture;
  // Backslashes and another case find the file.
  const std::string windowsName = dir + "\\sub\\PIC.PNG";
  ASSERT_EQ(D3DXCreateTextureFromFileA(device_.get(), windowsName.c_str(), texture.put()), D3D_OK);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 3u);
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileA(windowsName.c_str(), &info), D3D_OK);
  EXPECT_EQ(info.Height, 2u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);

  for (const std::string& bad : {dir + "/missing.png", dir + "/junk.png"}) {
    IDirect3DTexture8* raw = reinterpret_cast<IDirect3DTexture8*>(0x1);
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(device_.get(), bad.c_str(), &raw))) << bad;
    EXPECT_EQ(raw, nullptr);
    EXPECT_TRUE(FAILED(D3DXGetImageInfoFromFileA(bad.c_str(), &info)));
  }
  IDirect3DTexture8* raw = nullptr;
  EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileInMemory(device_.get(), nullptr, 0, &raw)));
  EXPECT_EQ(raw, nullptr);
}

TEST_F(TextureTest, LoadSurfaceStretchesEveryLevelFromTheWholeImage) {
  // The engine's texture store: a 100x60 image onto each level of a 128x64 four-level texture.
  std::vector<uint32_t> image(100 * 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) image[y * 100 + x] = x < 50 ? 0xffff0000 : 0xff0000ff;
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(device_->CreateTexture(128, 64, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  const RECT source{0, 0, 100, 60};
  for (UINT i = 0; i < texture->GetLevelCount(); ++i) {
    Ref<IDirect3DSurface8> surface;
    ASSERT_EQ(texture->GetSurfaceLevel(i, surface.put()), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface.get(), nullptr, nullptr, image.data(), D3DFMT_A8R8G8B8, 400, nullptr,
                                        &source, D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, 0),
              D3D_OK);
  }
  for (UINT i = 0; i < 4; ++i) {
    const auto level = Level(texture.get(), i);
    const int w = 128 >> i, h = 64 >> i;
    ASSERT_EQ(level.size(), size_t(w) * h);
    // Left quarter red, right quarter blue, the seam in the middle of the level.
    EXPECT_EQ(level[size_t(h / 2) * w + w / 8], 0xffff0000u) << "level " << i;
    EXPECT_EQ(level[size_t(h / 2) * w + w - 1 - w / 8], 0xff0000ffu) << "level " << i;
  }

  // A destination rectangle and a 16-bit destination format.
  Ref<IDirect3DSurface8> plain;
  ASSERT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_R5G6B5, plain.put()), D3D_OK);
  const uint32_t white = 0xffffffff;
  const RECT one{0, 0, 1, 1}, corner{2, 2, 4, 4};
  ASSERT_EQ(D3DXLoadSurfaceFromMemory(plain.get(), nullptr, &corner, &white, D3DFMT_A8R8G8B8, 4, nullptr, &one,
                                      D3DX_FILTER_POINT, 0),
            D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(plain->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto* rows = static_cast<const uint8_t*>(locked.pBits);
  EXPECT_EQ(rows[3 * locked.Pitch + 3 * 2] | (rows[3 * locked.Pitch + 3 * 2 + 1] << 8), 0xffff);
  plain->UnlockRect();
}

}  // namespace
