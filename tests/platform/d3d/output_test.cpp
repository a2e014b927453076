// Output scaling and asynchronous read-back: a 64 x 64 back buffer drawn onto larger outputs, with
// screen-space and transformed quads landing at their scaled places between black bars, clears
// and viewports mapped alike, samples box-filtered down, and the read-back ring in order.
#include <gtest/gtest.h>

#include "platform/d3d/state.h"
#include "tests/support/device_fixture.h"

namespace d3dtest {
namespace {

class OutputTest : public DeviceTest {
 protected:
  // Presents and reads the frame at the output size.
  std::vector<uint32_t> Output() {
    UINT w = 0, h = 0;
    device_->GetOutputSize(&w, &h);
    outWidth_ = static_cast<int>(w);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_TRUE(device_->ReadPresentedFrame(pixels.data(), w, h));
    return pixels;
  }
  uint32_t Out(const std::vector<uint32_t>& frame, int x, int y) const { return frame[y * outWidth_ + x]; }
  int outWidth_ = 0;
};

TEST_F(OutputTest, ScreenAndTransformedQuadsLandScaledInTheCentredPicture) {
  // 160 x 128: scale 2, the 128 x 128 picture 16 pixels from the left, bars on both sides.
  ASSERT_EQ(device_->SetOutputSize(160, 128, 1), D3D_OK);
  D3DSURFACE_DESC desc{};
  Ref<IDirect3DSurface8> back;
  device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.put());
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 64u);  // the system still sees its own size
  EXPECT_FLOAT_EQ(device_->PixelScale(), 2.0f);

  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000040, 1.0f, 0);
  Quad(10, 12, 5, 3, 0xFFFF0000);  // back-buffer pixels 10..14 x 12..14
  // The transformed quad of pixels 16..47 x 8..23 (clip coordinates, identity transforms).
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  const float l = -0.515625f, r = 0.484375f, t = 0.765625f, b = 0.265625f;
  const D3DCOLOR c = 0xFF20A0E0;
  ColorVertex v[4] = {{l, t, 0.5f, c, 0, 0}, {r, t, 0.5f, c, 1, 0}, {l, b, 0.5f, c, 0, 1}, {r, b, 0.5f, c, 1, 1}};
  ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
  const std::vector<uint32_t> f = Output();
  ASSERT_EQ(outWidth_, 160);
  struct Probe {
    int x, y;
    uint32_t color;
  } probes[] = {
      {5, 60, 0xFF000000},  {154, 60, 0xFF000000},  // the bars
      {16, 0, 0xFF000040},  {143, 127, 0xFF000040}, // the picture's corners, cleared
      {36, 24, 0xFFFF0000}, {45, 29, 0xFFFF0000},   // the screen quad: 16 + 2 * 10 .. 16 + 2 * 15 - 1
      {35, 24, 0xFF000040}, {46, 29, 0xFF000040}, {36, 30, 0xFF000040},
      {48, 16, c},          {111, 47, c},           // the transformed quad: 16 + 2 * 16 .. 16 + 2 * 48 - 1
      {47, 16, 0xFF000040}, {112, 47, 0xFF000040}, {48, 48, 0xFF000040},
  };
  for (const Probe& p : probes) EXPECT_TRUE(Near(Out(f, p.x, p.y), p.color, 1)) << p.x << "," << p.y;
}

TEST_F(OutputTest, ViewportsAndClearRectanglesAreMappedToo) {
  ASSERT_EQ(device_->SetOutputSize(128, 128, 1), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  const D3DRECT rect{4, 4, 8, 6};
  device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  // A viewport on the right half keeps a full-screen quad there.
  const D3DVIEWPORT8 half{32, 0, 32, 64, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&half), D3D_OK);
  Quad(0, 40, 64, 4, 0xFFFF0000);
  const std::vector<uint32_t> f = Output();
  EXPECT_TRUE(Near(Out(f, 8, 8), 0xFF00FF00, 0));
  EXPECT_TRUE(Near(Out(f, 15, 11), 0xFF00FF00, 0));
  EXPECT_TRUE(Near(Out(f, 16, 11), 0xFF000000, 0));
  EXPECT_TRUE(Near(Out(f, 8, 12), 0xFF000000, 0));
  EXPECT_TRUE(Near(Out(f, 70, 82), 0xFFFF0000, 0));
  EXPECT_TRUE(Near(Out(f, 62, 82), 0xFF000000, 0));
}

TEST_F(OutputTest, SamplesAreBoxFilteredDown) {
  ASSERT_EQ(device_->SetOutputSize(64, 64, 2), D3D_OK);
  EXPECT_FLOAT_EQ(device_->PixelScale(), 2.0f);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  Quad(4, 4, 2, 2, 0xFFFFFFFF);  // whole pixels stay whole
  // Half a pixel wide: pixel 20 (edges 19.5 .. 20.0) covers one of its two sample columns.
  ScreenVertex v[4] = {{19.5f, 9.5f, 0, 1, 0xFFFF0000, 0, 0}, {20.0f, 9.5f, 0, 1, 0xFFFF0000, 0, 0},
                       {19.5f, 10.5f, 0, 1, 0xFFFF0000, 0, 0}, {20.0f, 10.5f, 0, 1, 0xFFFF0000, 0, 0}};
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
  const std::vector<uint32_t> f = Output();
  ASSERT_EQ(outWidth_, 64);
  EXPECT_TRUE(Near(Out(f, 4, 4), 0xFFFFFFFF, 0));
  EXPECT_TRUE(Near(Out(f, 5, 5), 0xFFFFFFFF, 0));
  EXPECT_TRUE(Near(Out(f, 6, 5), 0xFF000000, 0));
  EXPECT_TRUE(Near(Out(f, 20, 10), 0xFF800000, 1));
  EXPECT_TRUE(Near(Out(f, 21, 10), 0xFF000000, 0));
}

TEST_F(OutputTest, SizesPastTheDeviceLimitsAreRefusedAndChangeNothing) {
  EXPECT_EQ(device_->SetOutputSize(70000, 64, 1), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device_->SetOutputSize(8192, 8192, 4), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(device_->SetOutputSize(0, 64, 1), D3DERR_INVALIDCALL);
  UINT w = 0, h = 0;
  device_->GetOutputSize(&w, &h);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 64u);
  EXPECT_FLOAT_EQ(device_->PixelScale(), 1.0f);
}

TEST_F(OutputTest, ReadBacksComeOutInOrderAndMatchTheSynchronousRead) {
  std::vector<uint32_t> pixels(64 * 64);
  EXPECT_EQ(device_->QueueFrameRead(), D3DERR_INVALIDCALL);  // nothing presented yet
  const D3DCOLOR colors[] = {0xFF102030, 0xFF405060, 0xFF708090};
  for (D3DCOLOR color : colors) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(device_->QueueFrameRead(), D3D_OK);
  }
  EXPECT_EQ(device_->QueueFrameRead(), D3DERR_INVALIDCALL);  // every slot is in use
  EXPECT_EQ(device_->TakeFrameRead(pixels.data(), 32, 32), D3DERR_INVALIDCALL);  // wrong size: refused
  for (D3DCOLOR color : colors) {
    ASSERT_EQ(device_->TakeFrameRead(pixels.data(), 64, 64), D3D_OK);
    EXPECT_TRUE(Near(pixels[0], color, 0));
    EXPECT_TRUE(Near(pixels[64 * 64 - 1], color, 0));
  }
  EXPECT_EQ(device_->TakeFrameRead(pixels.data(), 64, 64), D3DERR_INVALIDCALL);
  std::vector<uint32_t> direct(64 * 64);
  ASSERT_TRUE(device_->ReadPresentedFrame(direct.data(), 64, 64));
  ASSERT_EQ(device_->QueueFrameRead(), D3D_OK);
  ASSERT_EQ(device_->TakeFrameRead(pixels.data(), 64, 64), D3D_OK);
  EXPECT_EQ(pixels, direct);
}

TEST_F(OutputTest, RenderTargetTexturesAreNotScaled) {
  ASSERT_EQ(device_->SetOutputSize(128, 128, 1), D3D_OK);
  Ref<IDirect3DTexture8> target;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.put()),
            D3D_OK);
  Ref<IDirect3DSurface8> surface, back, depth;
  target->GetSurfaceLevel(0, surface.put());
  device_->GetRenderTarget(back.put());
  ASSERT_EQ(device_->SetRenderTarget(surface.get(), nullptr), D3D_OK);
  EXPECT_FLOAT_EQ(device_->PixelScale(), 1.0f);
  ASSERT_EQ(device_->SetRenderTarget(back.get(), nullptr), D3D_OK);
  EXPECT_FLOAT_EQ(device_->PixelScale(), 2.0f);
}

}  // namespace
}  // namespace d3dtest
