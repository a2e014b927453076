// The texture store on the headless device: names found without regard to case, the power-of-two
// stretch over every level, alpha maps by name (beside the texture or in the data folder), the
// formats that take them, and names registered after a failed creation but not after a failed
// decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/exceptions.h"
#include "engine/texture_store.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

using enginetest::Bmp24;
using enginetest::Bmp8;

class TextureStoreTest : public enginetest::EngineDeviceTest {
 protected:
  // Texel (x, y) of a level as 0xAARRGGBB.
  uint32_t Texel(IDirect3DTexture8* texture, UINT level, int x, int y) {
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    texture->UnlockRect(level);
    return v;
  }
  D3DSURFACE_DESC Level(IDirect3DTexture8* texture, UINT level) {
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    return desc;
  }
};

TEST_F(TextureStoreTest, DataFolderAlwaysEndsInOneBackslash) {
  ZQX_SetDataFolder("data");
  EXPECT_STREQ(ZQX_GetDataFolder(), "data\\");
  ZQX_SetDataFolder("data\\");
  EXPECT_STREQ(ZQX_GetDataFolder(), "data\\");
}

TEST_F(TextureStoreTest, ImageIsStretchedOverEveryLevelOfAPowerOfTwoTexture) {
  // 100 × 60: left half red, right half blue.
  testsupport::WriteFile("wall.bmp", Bmp24(100, 60, [](int x, int) { return x < 50 ? 0xFF0000u : 0x0000FFu; }));
  EXPECT_EQ(ZQX_LoadMaterialTexture("wall.bmp"), 1);
  IDirect3DTexture8* t = ZQX_GetTexture("wall.bmp");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetLevelCount(), 4u);
  EXPECT_EQ(Level(t, 0).Width, 128u);
  EXPECT_EQ(Level(t, 0).Height, 64u);
  EXPECT_EQ(Level(t, 3).Width, 16u);
  // Every level holds the whole image: red on the left quarter, blue on the right quarter, alpha 0.
  for (UINT level = 0; level < 4; ++level) {
    const int w = 128 >> level, h = 64 >> level;
    EXPECT_TRUE(d3dtest::Near(Texel(t, level, w / 8, h / 2), 0x00FF0000u, 4)) << level;
    EXPECT_TRUE(d3dtest::Near(Texel(t, level, w - 1 - w / 8, h / 2), 0x000000FFu, 4)) << level;
  }
}

// Rounding up to powers of two never takes a texture past the image-pixel bound: 100 x 60 rounds
// to 128 x 64 (8192 pixels); under a bound of 6000 the longer side is halved to 64 x 64.
TEST_F(TextureStoreTest, PowerOfTwoTexturesStayInsideThePixelBound) {
  setenv("DEMO_MAX_IMAGE_PIXELS", "6000", 1);
  testsupport::WriteFile("wall.bmp", Bmp24(100, 60, [](int, int) { return 0xFF0000u; }));
  ZQX_LoadMaterialTexture("wall.bmp");
  unsetenv("DEMO_MAX_IMAGE_PIXELS");
  IDirect3DTexture8* t = ZQX_GetTexture("wall.bmp");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Level(t, 0).Width, 64u);
  EXPECT_EQ(Level(t, 0).Height, 64u);
  EXPECT_TRUE(d3dtest::Near(Texel(t, 0, 32, 32), 0x00FF0000u, 4));
}

TEST_F(TextureStoreTest, NamesAreFoundWithoutRegardToCaseAndLoadedOnce) {
  testsupport::WriteFile("wood.bmp", Bmp24(4, 4, [](int, int) { return 0x00FF00u; }));
  ZQX_LoadTexture("wood.bmp");
  IDirect3DTexture8* first = ZQX_GetTexture("wood.bmp");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ZQX_GetTexture("WOOD.BMP"), first);
  ZQX_LoadTexture("Wood.Bmp");
  EXPECT_EQ(ZQX_GetTexture("wood.bmp"), first);
  EXPECT_EQ(ZQX_GetTexture(nullptr), nullptr);
  EXPECT_EQ(ZQX_GetTexture("other.bmp"), nullptr);
  ZQX_RemoveTexture("WOOD.bmp");
  EXPECT_FALSE(ZQX_HasTextureEntry("wood.bmp"));
  ZQX_LoadTexture("wood.bmp");
  EXPECT_NE(ZQX_GetTexture("wood.bmp"), nullptr);
}

TEST_F(TextureStoreTest, AlphaMapBesideTheTextureOrInTheDataFolderGivesOneLevelWithItsIndices) {
  // stone.bmp 8 × 8 grey; stone.a 4 × 4 (half size): each alpha byte covers a 2 × 2 block.
  testsupport::WriteFile("stone.bmp", Bmp24(8, 8, [](int, int) { return 0x808080u; }));
  testsupport::WriteFile("stone.a", Bmp8(4, 4, [](int x, int y) { return static_cast<uint8_t>(16 * y + 4 * x + 3); }));
  EXPECT_EQ(ZQX_LoadMaterialTexture("stone.bmp"), 0);
  IDirect3DTexture8* t = ZQX_GetTexture("stone.bmp");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetLevelCount(), 1u);
  EXPECT_EQ(Texel(t, 0, 0, 0), 0x03808080u);
  EXPECT_EQ(Texel(t, 0, 3, 1), 0x07808080u);   // block (1, 0)
  EXPECT_EQ(Texel(t, 0, 7, 6), 0x3F808080u);   // block (3, 3)

  // The alpha map found under the data folder; the texture name ending in .tga drops "tga".
  testsupport::WriteFile("data/rock.bmp", Bmp24(2, 2, [](int, int) { return 0x102030u; }));
  testsupport::WriteFile("data/rock.a", Bmp8(2, 2, [](int, int) { return 200; }));
  EXPECT_EQ(ZQX_LoadMaterialTexture("rock.bmp"), 0);
  ASSERT_NE(ZQX_GetTexture("rock.bmp"), nullptr);
  EXPECT_EQ(Texel(ZQX_GetTexture("rock.bmp"), 0, 1, 1), 0xC8102030u);
}

TEST_F(TextureStoreTest, WithoutAlphaFormatAnAlphaMappedTextureIsNotLoaded) {
  ZQX_InitTextures(device_.get(), D3DFMT_X8R8G8B8);
  testsupport::WriteFile("glass.bmp", Bmp24(4, 4, [](int, int) { return 0xFFFFFFu; }));
  testsupport::WriteFile("glass.a", Bmp8(4, 4, [](int, int) { return 9; }));
  EXPECT_EQ(ZQX_LoadMaterialTexture("glass.bmp"), 0);
  EXPECT_FALSE(ZQX_HasTextureEntry("glass.bmp"));
  // Without an alpha map the same format loads.
  testsupport::WriteFile("plain.bmp", Bmp24(4, 4, [](int, int) { return 0xFFFFFFu; }));
  EXPECT_EQ(ZQX_LoadMaterialTexture("plain.bmp"), 1);
  EXPECT_NE(ZQX_GetTexture("plain.bmp"), nullptr);
}

TEST_F(TextureStoreTest, FailuresAndTheirRegistration) {
  // A file that cannot be decoded registers nothing, so a later good file of that name loads.
  EXPECT_EQ(ZQX_LoadMaterialTexture("missing.bmp"), 1);
  EXPECT_FALSE(ZQX_HasTextureEntry("missing.bmp"));
  testsupport::WriteText("broken.jpeg", "not an image");
  ZQX_LoadTexture("broken.jpeg");
  EXPECT_FALSE(ZQX_HasTextureEntry("broken.jpeg"));
  // Names too short for an alpha-map name load without one.
  testsupport::WriteFile("ab", Bmp24(2, 2, [](int, int) { return 0; }));
  EXPECT_EQ(ZQX_LoadMaterialTexture("ab"), 1);
  EXPECT_THROW(ZQX_LoadMaterialTexture(nullptr), CTextureException);
  try {
    ZQX_LoadMaterialTexture(nullptr);
  } catch (const CTextureException& e) {
    EXPECT_EQ(e.code, 3);
  }

  // A texture the device cannot create stays registered without a texture and is not tried again.
  ZQX_InitTextures(device_.get(), static_cast<D3DFORMAT>(12345));
  testsupport::WriteFile("odd.bmp", Bmp24(4, 4, [](int, int) { return 0xFFu; }));
  ZQX_LoadTexture("odd.bmp");
  EXPECT_TRUE(ZQX_HasTextureEntry("odd.bmp"));
  EXPECT_EQ(ZQX_GetTexture("odd.bmp"), nullptr);

  // Before the store is started nothing is created.
  ZQX_ReleaseTextures();
  ZQX_LoadTexture("odd.bmp");
  EXPECT_EQ(ZQX_GetTexture("odd.bmp"), nullptr);
}

}  // namespace
