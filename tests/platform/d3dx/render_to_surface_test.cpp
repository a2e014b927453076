// Render-to-surface: the refusal inside an open scene puts everything back (every frame of the
// show relies on it), and a scene of its own switches target and viewport and back.
#include <gtest/gtest.h>

#include "platform/d3dx/render_to_surface.h"
#include "tests/platform/d3dx/device_fixture.h"

namespace {

class RenderToSurfaceTest : public SceneDeviceTest {
 protected:
  void SetUp() override {
    SceneDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(device_->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                     texture_.put()),
              D3D_OK);
    ASSERT_EQ(texture_->GetSurfaceLevel(0, surface_.put()), D3D_OK);
    ASSERT_EQ(D3DXCreateRenderToSurface(device_.get(), 128, 128, D3DFMT_X8R8G8B8, TRUE, D3DFMT_D24X8, rts_.put()),
              D3D_OK);
  }
  void TearDown() override {
    rts_.reset();
    surface_.reset();
    texture_.reset();
    SceneDeviceTest::TearDown();
  }

  Ref<IDirect3DSurface8> Target() {
    Ref<IDirect3DSurface8> target;
    device_->GetRenderTarget(target.put());
    return target;
  }

  Ref<IDirect3DTexture8> texture_;
  Ref<IDirect3DSurface8> surface_;
  Ref<ID3DXRenderToSurface> rts_;
};

TEST_F(RenderToSurfaceTest, RefusedInsideAnOpenSceneAndRestores) {
  const D3DVIEWPORT8 small{10, 20, 100, 50, 0.0f, 1.0f};
  device_->SetViewport(&small);
  const Ref<IDirect3DSurface8> backBuffer = Target();
  Ref<IDirect3DSurface8> depth;
  device_->GetDepthStencilSurface(depth.put());

  const D3DVIEWPORT8 whole{0, 0, 128, 128, 0.0f, 1.0f};
  EXPECT_TRUE(FAILED(rts_->BeginScene(surface_.get(), &whole)));
  EXPECT_EQ(Target().get(), backBuffer.get());
  Ref<IDirect3DSurface8> depthAfter;
  device_->GetDepthStencilSurface(depthAfter.put());
  EXPECT_EQ(depthAfter.get(), depth.get());
  D3DVIEWPORT8 viewport{};
  device_->GetViewport(&viewport);
  EXPECT_EQ(viewport.X, 10u);
  EXPECT_EQ(viewport.Y, 20u);
  EXPECT_EQ(viewport.Width, 100u);
  EXPECT_EQ(viewport.Height, 50u);
  // EndScene without a scene of its own changes nothing; the device scene stays open.
  EXPECT_TRUE(FAILED(rts_->EndScene()));
  EXPECT_EQ(Target().get(), backBuffer.get());

  // What the show does next: clear the current target, which is still the back buffer.
  const D3DVIEWPORT8 full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  device_->SetViewport(&full);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 128, 128), 0x00ff00));
}

TEST_F(RenderToSurfaceTest, OwnSceneSwitchesTargetAndBack) {
  const Ref<IDirect3DSurface8> backBuffer = Target();
  device_->EndScene();
  ASSERT_EQ(rts_->BeginScene(surface_.get(), nullptr), D3D_OK);
  EXPECT_EQ(Target().get(), surface_.get());
  D3DVIEWPORT8 viewport{};
  device_->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, 128u);
  EXPECT_EQ(viewport.Height, 128u);
  EXPECT_TRUE(FAILED(rts_->BeginScene(surface_.get(), nullptr)));  // already in its scene
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffff0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(rts_->EndScene(), D3D_OK);
  EXPECT_EQ(Target().get(), backBuffer.get());
  device_->GetViewport(&viewport);
  EXPECT_EQ(viewport.Width, UINT(kWidth));
  // The back buffer did not receive the surface's clear.
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 64, 64), 0));

  D3DXRTS_DESC desc{};
  ASSERT_EQ(rts_->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.DepthStencilFormat, D3DFMT_D24X8);
}

}  // namespace
