// CSprite on the headless device: drawn at its place in its colour, the draw rules before a load
// and while invisible, failed loads that still count as loaded, and the arithmetic helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "sprites/sprite.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

constexpr uint32_t kBlack = 0xff000000, kRed = 0xffff0000, kBlue = 0xff0000ff;

class SpriteTest : public SceneDeviceTest {
 protected:
  void SetUp() override {
    SceneDeviceTest::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(testsupport::FreshDir());
    testsupport::WriteFile("red.png", fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, kRed)));
    testsupport::WriteFile("sub dir/Blue.PNG", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, kBlue)));
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    SceneDeviceTest::TearDown();
  }
  std::filesystem::path previous_;
};

TEST_F(SpriteTest, LoadedSpriteDrawsAtItsPlaceInItsColour) {
  CSprite sprite(255, 255, 255, 255);
  ASSERT_EQ(sprite.LoadFromFile("red.png", device_.get()), 0);
  CSprite moved(255, 255, 255, 255);
  ASSERT_EQ(moved.LoadFromFileEx("sub dir\\blue.png", device_.get(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                 D3DX_FILTER_NONE, D3DX_DEFAULT, 0, nullptr, nullptr),
            0);
  moved.SetPosition(100, 50);
  moved.SetScale(2, 2);
  moved.SetColor(128, 255, 255, 255);  // half transparent over black
  EXPECT_EQ(sprite.Draw(), 0);
  EXPECT_EQ(moved.Draw(), 0);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 0, 0), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 15, 15), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 16, 16), kBlack));
  EXPECT_TRUE(RgbNear(At(frame, 108, 58), 0xff000080, 2));  // 16 x 16 from (100, 50)
  EXPECT_TRUE(RgbNear(At(frame, 117, 66), kBlack));
}

TEST_F(SpriteTest, DrawRulesBeforeLoadWhileInvisibleAndAfterFailedLoads) {
  CSprite fresh(255, 255, 255, 255);
  EXPECT_EQ(fresh.Draw(), E_FAIL);

  CSprite hidden(255, 255, 255, 255);
  hidden.LoadFromFile("red.png", device_.get());
  hidden.SetVisible(false);
  EXPECT_EQ(hidden.Draw(), 0);

  CSprite missing(255, 255, 255, 255);
  EXPECT_EQ(missing.LoadFromFile("nothere.png", device_.get()), 0);
  EXPECT_TRUE(missing.bGetLoaded());
  EXPECT_EQ(missing.Texture(), nullptr);
  EXPECT_EQ(missing.Draw(), 0);

  // A path that does not fit 512 bytes is a failed load.
  CSprite longName(255, 255, 255, 255);
  EXPECT_EQ(longName.LoadFromFile(std::string(600, 'x').c_str(), device_.get()), 0);
  EXPECT_TRUE(longName.bGetLoaded());
  EXPECT_EQ(longName.Texture(), nullptr);

  // Damaged image bytes in memory: loaded, no texture.
  const uint8_t garbage[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  CSprite damaged(255, 255, 255, 255);
  EXPECT_EQ(damaged.LoadFromMemory(garbage, sizeof garbage, device_.get()), 0);
  EXPECT_EQ(damaged.Texture(), nullptr);

  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 8, 8), kBlack));
}

TEST_F(SpriteTest, SecondLoadReplacesTheFirstImage) {
  const auto png = fixtures::PngRgba(4, 4, fixtures::Solid(4, 4, kBlue));
  CSprite sprite(255, 255, 255, 255);
  sprite.LoadFromFile("red.png", device_.get());
  sprite.LoadFromMemory(png.data(), static_cast<UINT>(png.size()), device_.get());
  sprite.Draw();
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 2, 2), kBlue));
  EXPECT_TRUE(RgbNear(At(frame, 10, 10), kBlack));
}

TEST(SpriteValues, SettersGettersAndAngles) {
  CSprite s(0x12, 0x34, 0x56, 0x78);
  EXPECT_EQ(s.lGetColor(), 0x12345678u);
  EXPECT_TRUE(s.bGetVisible());
  EXPECT_FALSE(s.bGetLoaded());
  EXPECT_FLOAT_EQ(s.fGetScaleX(), 1.0f);
  s.SetRotation(1.0f);
  s.AddRotation(0.5f);
  s.AddRotation(0.5f);
  EXPECT_FLOAT_EQ(s.fGetRotation(), 2.0f);
  s.SetPosition(1, 2);
  s.AddPosition(3, 4);
  EXPECT_FLOAT_EQ(s.fGetPositionX(), 4.0f);
  EXPECT_FLOAT_EQ(s.fGetPositionY(), 6.0f);
  s.AddScale(1, 2);
  s.AddScaleX(0.5f);
  s.SetScaleY(7);
  EXPECT_FLOAT_EQ(s.fGetScaleX(), 2.5f);
  EXPECT_FLOAT_EQ(s.fGetScaleY(), 7.0f);
  EXPECT_NEAR(s.DegToRad(180.0f), 3.14159265f, 1e-6f);
  EXPECT_NEAR(s.RadToDeg(3.14159265f), 180.0f, 1e-4f);
}

// Sprites naming one image file share one texture while any holds it; other creation parameters or
// another file give another texture; once no sprite holds it, the next load decodes anew.
TEST_F(SpriteTest, OneImageIsDecodedOnceAndShared) {
  auto first = std::make_unique<CSprite>(255, 255, 255, 255);
  auto second = std::make_unique<CSprite>(255, 255, 255, 255);
  CSprite other(255, 255, 255, 255), filtered(255, 255, 255, 255);
  first->LoadFromFile("red.png", device_.get());
  second->LoadFromFile("RED.png", device_.get());
  other.LoadFromFile("sub dir\\blue.png", device_.get());
  filtered.LoadFromFileEx("red.png", device_.get(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_NONE,
                          D3DX_DEFAULT, 0, nullptr, nullptr);
  ASSERT_NE(first->Texture(), nullptr);
  EXPECT_EQ(first->Texture(), second->Texture());
  EXPECT_NE(first->Texture(), other.Texture());
  EXPECT_NE(first->Texture(), filtered.Texture());

  // A file changed while a sprite holds its texture is still shared as it was decoded; once the
  // last holder lets go, a new load reads the file again.
  testsupport::WriteFile("red.png", fixtures::PngRgba(4, 4, fixtures::Solid(4, 4, kBlue)));
  first.reset();
  CSprite third(255, 255, 255, 255);
  third.LoadFromFile("red.png", device_.get());
  EXPECT_EQ(third.Texture(), second->Texture());
  second.reset();
  third.LoadFromFile("red.png", device_.get());
  D3DSURFACE_DESC desc{};
  ASSERT_NE(third.Texture(), nullptr);
  ASSERT_EQ(third.Texture()->GetLevelDesc(0, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 4u);
}

}  // namespace
