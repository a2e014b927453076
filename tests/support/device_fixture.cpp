// The headless device fixture shared by the device's pixel tests.
#include "tests/support/device_fixture.h"

#include <cstdlib>
#include <cstring>

namespace d3dtest {

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) {
      char text[96];
      std::snprintf(text, sizeof text, "pixel 0x%08X, expected 0x%08X (+-%d)", actual, expected, tolerance);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult RgbNear(uint32_t actual, uint32_t expected, int tolerance) {
  return Near(actual | 0xFF000000u, expected | 0xFF000000u, tolerance);
}

void DeviceTest::SetUp() {
  std::string error;
  ASSERT_TRUE(headless_.Create(width_, height_, D3DFMT_X8R8G8B8, true, &error)) << error;
}

DeviceTest::~DeviceTest() {
  device_.reset();
  d3d_.reset();
  window_.reset();
  EXPECT_EQ(LiveDeviceObjects(), liveAtStart_) << "device objects left alive by the test";
}

void DeviceTest::TearDown() {
  device_.reset();
  d3d_.reset();
  window_.reset();
}

HRESULT DeviceTest::Recreate(D3DPRESENT_PARAMETERS params) {
  const HRESULT hr = headless_.Recreate(params);
  if (SUCCEEDED(hr)) {
    width_ = static_cast<int>(params.BackBufferWidth);
    height_ = static_cast<int>(params.BackBufferHeight);
  }
  return hr;
}

HRESULT DeviceTest::RecreateWithAlpha() {
  D3DPRESENT_PARAMETERS p{};
  p.Windowed = TRUE;
  p.BackBufferFormat = D3DFMT_A8R8G8B8;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24X8;
  return Recreate(p);
}

std::vector<uint32_t> DeviceTest::Frame() {
  std::vector<uint32_t> pixels(static_cast<size_t>(width_) * height_);
  EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_TRUE(device_->ReadPresentedFrame(pixels.data(), width_, height_));
  return pixels;
}

void DeviceTest::Quad(float x, float y, float w, float h, D3DCOLOR color, float z) {
  // Corners half a pixel outside the covered pixel centres.
  const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
  ScreenVertex v[4] = {{l, t, z, 1, color, 0, 0}, {r, t, z, 1, color, 1, 0}, {l, b, z, 1, color, 0, 1},
                       {r, b, z, 1, color, 1, 1}};
  ASSERT_EQ(device_->SetVertexShader(kScreenFvf), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
}

Ref<IDirect3DTexture8> DeviceTest::SolidTexture(int size, D3DCOLOR color, D3DFORMAT format) {
  Ref<IDirect3DTexture8> texture;
  EXPECT_EQ(device_->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &color, 4);
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  return texture;
}

}  // namespace d3dtest
