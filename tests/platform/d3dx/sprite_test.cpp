// The sprite helper on a headless device: placement to the pixel, scaling, rotation sense,
// colour and alpha modulation, and the device states after End.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx/sprite.h"
#include "platform/d3dx/texture.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tools/content/image_files.h"

namespace {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// A size x size image in four quadrants: red top-left, green top-right, blue bottom-left, white.
std::vector<uint32_t> Quadrants(int size) {
  // The image is stored row-major at y * size + x. With size 16, columns and rows 0 to 7 are the
  // left and top halves, and 8 to 15 are the right and bottom halves.
  std::vector<uint32_t> p(size_t(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool right = x >= size / 2, bottom = y >= size / 2;
      p[size_t(y) * size + x] = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
    }
  return p;
}

class SpriteTest : public SceneDeviceTest {
 protected:
  void SetUp() override {
    SceneDeviceTest::SetUp();
    // If the base setup failed, device_ cannot be used, so the sprite is not created.
    if (HasFatalFailure()) return;
    ASSERT_EQ(D3DXCreateSprite(device_.get(), sprite_.put()), D3D_OK);
  }
  void TearDown() override {
    // The sprite is released before the base teardown, because it was created from device_.
    sprite_.reset();
    SceneDeviceTest::TearDown();
  }

  // If the file fails to decode, the EXPECT records it and an empty Ref is returned; callers stop
  // on ASSERT_TRUE.
  Ref<IDirect3DTexture8> Texture(const std::vector<uint8_t>& file) {
    Ref<IDirect3DTexture8> texture;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_.get(), file.data(), UINT(file.size()), texture.put()), D3D_OK);
    return texture;
  }

  // Brackets a single draw in Begin and End. End runs even when Draw fails, and Draw's own result
  // is returned.
  HRESULT Draw(IDirect3DTexture8* texture, D3DXVECTOR2 scale, D3DXVECTOR2 center, float rotation,
               D3DXVECTOR2 position, D3DCOLOR color = 0xffffffff) {
    sprite_->Begin();
    const HRESULT hr = sprite_->Draw(texture, nullptr, &scale, &center, rotation, &position, color);
    sprite_->End();
    return hr;
  }

  Ref<ID3DXSprite> sprite_;
};

TEST_F(SpriteTest, UnscaledImageCoversExactlyItsPixels) {
  // The 16x16 image placed at (40, 30) covers pixels 40 to 55 and 30 to 45. Quadrant middles are
  // at 44 and 52 on x, and at 34 and 42 on y.
  auto texture = Texture(fixtures::PngRgba(16, 16, Quadrants(16)));
  ASSERT_TRUE(texture);
  ASSERT_EQ(Draw(texture.get(), {1, 1}, {0, 0}, 0, {40, 30}), D3D_OK);
  const auto frame = Frame();
  // Texel (i, j) on pixel (40 + i, 30 + j): quadrant middles and the outermost texels.
  EXPECT_TRUE(RgbNear(At(frame, 44, 34), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 52, 34), kGreen));
  EXPECT_TRUE(RgbNear(At(frame, 44, 42), kBlue));
  EXPECT_TRUE(RgbNear(At(frame, 52, 42), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 40, 30), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 55, 45), kWhite));
  // Nothing one pixel outside.
  for (auto [x, y] : {std::pair{39, 34}, {56, 34}, {44, 29}, {44, 46}}) EXPECT_TRUE(RgbNear(At(frame, x, y), 0)) << x << "," << y;
}

TEST_F(SpriteTest, ScalingIsAboutTheTopLeftCorner) {
  auto texture = Texture(fixtures::PngRgba(16, 16, Quadrants(16)));
  ASSERT_TRUE(texture);
  // A scale of (2, 3) turns the 16x16 image into 32x48, covering x 20 to 51 and y 10 to 57. Red is
  // x 20 to 35 and y 10 to 33, and (54, 30) and (30, 60) fall just outside.
  ASSERT_EQ(Draw(texture.get(), {2, 3}, {0, 0}, 0, {20, 10}), D3D_OK);
  const auto frame = Frame();
  // 32 x 48 pixels from (20, 10).
  EXPECT_TRUE(RgbNear(At(frame, 28, 20), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 44, 20), kGreen));
  EXPECT_TRUE(RgbNear(At(frame, 28, 45), kBlue));
  EXPECT_TRUE(RgbNear(At(frame, 44, 45), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 54, 30), 0));
  EXPECT_TRUE(RgbNear(At(frame, 30, 60), 0));
}

TEST_F(SpriteTest, PositiveRotationTurnsClockwiseAboutTheCentre) {
  auto texture = Texture(fixtures::PngRgba(64, 64, Quadrants(64)));
  ASSERT_TRUE(texture);
  // The centre (32, 32) put at position (100, 100) makes the pivot (132, 132). A clockwise quarter
  // turn in y-down screen space maps the corner offset (-32, -32) to (32, -32), which lands at
  // (164, 100).
  ASSERT_EQ(Draw(texture.get(), {1, 1}, {32, 32}, 3.14159265f / 2, {100, 100}), D3D_OK);
  const auto frame = Frame();
  // Corner (0,0) lands at (164,100): the red quadrant is now top-right, green bottom-right,
  // white bottom-left, blue top-left; the image still covers 100..163 on both axes.
  EXPECT_TRUE(RgbNear(At(frame, 148, 116), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 148, 148), kGreen));
  EXPECT_TRUE(RgbNear(At(frame, 116, 148), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 116, 116), kBlue));
  EXPECT_TRUE(RgbNear(At(frame, 96, 132), 0));
  EXPECT_TRUE(RgbNear(At(frame, 168, 132), 0));
}

TEST_F(SpriteTest, ColourModulatesRgbAndAlpha) {
  auto white = Texture(fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, kWhite)));
  auto halfRed = Texture(fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, 0x80ff0000)));
  ASSERT_TRUE(white && halfRed);
  // The blue clear gives every case the same background, so the expected values are blends over
  // 0x0000ff.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0);
  struct Case {
    IDirect3DTexture8* texture;
    D3DCOLOR color;
    float x;
    uint32_t expected;  // over blue
  };
  // Cases sit 20 pixels apart and are sampled at their middle. Half alpha over blue gives 0x80 red
  // and green and 0xff blue. The texture's 0x80 alpha gives red 0x80 and blue 0x7f. Both alphas
  // give 0.25, so red is 0x40 and blue is 0xff * 0.75 ≈ 0xbf.
  const Case cases[] = {
      {white.get(), 0xffffffff, 0, 0xffffff},
      {white.get(), 0xff808000, 20, 0x808000},     // RGB modulated, opaque
      {white.get(), 0x80ffffff, 40, 0x8080ff},     // half alpha over blue
      {white.get(), 0x00ffffff, 60, 0x0000ff},     // transparent: blue stays
      {halfRed.get(), 0xffffffff, 80, 0x80007f},   // the texture's own alpha
      {halfRed.get(), 0x80ffffff, 100, 0x4000bf},  // both alphas multiply
  };
  for (const Case& c : cases) ASSERT_EQ(Draw(c.texture, {1, 1}, {0, 0}, 0, {c.x, 0}, c.color), D3D_OK);
  const auto frame = Frame();
  for (const Case& c : cases) EXPECT_TRUE(RgbNear(At(frame, int(c.x) + 8, 8), c.expected, 4)) << "x " << c.x;
}

TEST_F(SpriteTest, EndRestoresEveryStateAndDepthIsIgnored) {
  auto texture = Texture(fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, kGreen)));
  Ref<IDirect3DTexture8> other;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, other.put()), D3D_OK);
  // A scene's leftovers: depth test that rejects everything at depth 0, lighting, blending off, a
  // texture on stage 0, a fixed-function format.
  device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTexture(0, other.get());
  device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);

  DWORD before[D3D_RENDERSTATE_COUNT], after[D3D_RENDERSTATE_COUNT];
  DWORD stagesBefore[2][D3D_TEXTURESTAGESTATE_COUNT], stagesAfter[2][D3D_TEXTURESTAGESTATE_COUNT];
  // Each slot gets a marker before its Get. A Get that writes nothing then leaves the same value
  // in both captures, instead of stack contents that could differ.
  auto capture = [&](DWORD* rs, DWORD (*ts)[D3D_TEXTURESTAGESTATE_COUNT]) {
    for (DWORD i = 0; i < D3D_RENDERSTATE_COUNT; ++i) {
      rs[i] = 0xdeadbeef;
      device_->GetRenderState(D3DRENDERSTATETYPE(i), &rs[i]);
    }
    // Stages 0 and 1 are the ones changed above, so only those two are compared.
    for (DWORD s = 0; s < 2; ++s)
      for (DWORD i = 0; i < D3D_TEXTURESTAGESTATE_COUNT; ++i) {
        ts[s][i] = 0xdeadbeef;
        device_->GetTextureStageState(s, D3DTEXTURESTAGESTATETYPE(i), &ts[s][i]);
      }
  };
  capture(before, stagesBefore);
  ASSERT_EQ(Draw(texture.get(), {1, 1}, {0, 0}, 0, {10, 10}), D3D_OK);
  capture(after, stagesAfter);
  for (DWORD i = 0; i < D3D_RENDERSTATE_COUNT; ++i) EXPECT_EQ(before[i], after[i]) << "render state " << i;
  for (DWORD s = 0; s < 2; ++s)
    for (DWORD i = 0; i < D3D_TEXTURESTAGESTATE_COUNT; ++i)
      EXPECT_EQ(stagesBefore[s][i], stagesAfter[s][i]) << "stage " << s << " state " << i;
  IDirect3DBaseTexture8* bound = nullptr;
  device_->GetTexture(0, &bound);
  EXPECT_EQ(bound, static_cast<IDirect3DBaseTexture8*>(other.get()));
  // GetTexture adds a reference to the bound texture, and this releases it.
  if (bound) bound->Release();
  DWORD shader = 0;
  device_->GetVertexShader(&shader);
  EXPECT_EQ(shader, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));

  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 14, 14), kGreen));  // drawn despite the depth buffer at 0
}

TEST_F(SpriteTest, SourceRectangleAndMissingTexture) {
  auto texture = Texture(fixtures::PngRgba(16, 16, Quadrants(16)));
  ASSERT_TRUE(texture);
  // The rectangle {8, 0, 16, 8} is the green top-right quarter. Drawn at (50, 50), it covers 50 to
  // 57, so (60, 53) is empty.
  const RECT greenQuarter{8, 0, 16, 8};
  const D3DXVECTOR2 at(50, 50);
  sprite_->Begin();
  EXPECT_EQ(sprite_->Draw(texture.get(), &greenQuarter, nullptr, nullptr, 0, &at, 0xffffffff), D3D_OK);
  // A null texture fails this draw but does not end the Begin/End pair.
  EXPECT_NE(sprite_->Draw(nullptr, nullptr, nullptr, nullptr, 0, &at, 0xffffffff), D3D_OK);
  sprite_->End();
  // A draw outside Begin/End brackets itself.
  const D3DXVECTOR2 far(100, 50);
  // Drawn without Begin, the full image at (100, 50) is still placed, so its red top-left quadrant
  // shows at (104, 54).
  EXPECT_EQ(sprite_->Draw(texture.get(), nullptr, nullptr, nullptr, 0, &far, 0xffffffff), D3D_OK);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 53, 53), kGreen));
  EXPECT_TRUE(RgbNear(At(frame, 60, 53), 0));
  EXPECT_TRUE(RgbNear(At(frame, 104, 54), kRed));
}

}  // namespace
