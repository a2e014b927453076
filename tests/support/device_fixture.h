// The headless device fixture of the pixel tests: a small back buffer with a depth buffer, helpers to draw
// screen-space quads and to read the presented frame back.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/window/headless_device.h"
#include "platform/window/window.h"

namespace d3dtest {

// Screen-space vertex: XYZRHW | DIFFUSE | TEX1.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Untransformed coloured vertex: XYZ | DIFFUSE | TEX1.
struct ColorVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Channels of a pixel read back as 0xAARRGGBB.
inline int Red(uint32_t p) { return (p >> 16) & 0xFF; }
inline int Green(uint32_t p) { return (p >> 8) & 0xFF; }
inline int Blue(uint32_t p) { return p & 0xFF; }
inline int Alpha(uint32_t p) { return p >> 24; }

// True when every channel of a pixel is within tolerance of the expected 0xAARRGGBB colour.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 3);
// The same for red, green and blue only (alpha ignored).
::testing::AssertionResult RgbNear(uint32_t actual, uint32_t expected, int tolerance = 3);

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;

  // A window and back buffer of width x height pixels.
  explicit DeviceTest(int width = kWidth, int height = kHeight)
      : width_(width), height_(height), liveAtStart_(LiveDeviceObjects()) {}
  // After the test and everything its fixture held are gone: no device object may still be alive
  // that was not alive before the test began (a texture, surface or buffer nobody released).
  ~DeviceTest() override;

  void SetUp() override;
  void TearDown() override;

  // Creates the device with these presentation parameters (after SetUp's default device).
  HRESULT Recreate(D3DPRESENT_PARAMETERS params);
  // Creates the device with an A8R8G8B8 back buffer, so alpha results can be read too, and a
  // depth buffer.
  HRESULT RecreateWithAlpha();
  // Presents and reads the whole frame, top row first, 0xAARRGGBB.
  std::vector<uint32_t> Frame();
  uint32_t At(const std::vector<uint32_t>& frame, int x, int y) const { return frame[size_t(y) * width_ + x]; }
  // Draws the quad covering pixels x..x+w-1, y..y+h-1 in one colour, with uv 0..1.
  void Quad(float x, float y, float w, float h, D3DCOLOR color, float z = 0.0f);
  // A texture of one colour per texel from a function of (x, y), in A8R8G8B8 or another
  // 32-bit format.
  Ref<IDirect3DTexture8> SolidTexture(int size, D3DCOLOR color, D3DFORMAT format = D3DFMT_A8R8G8B8);

  window::HeadlessDevice headless_;
  std::unique_ptr<window::Window>& window_ = headless_.window;
  Ref<IDirect3D8>& d3d_ = headless_.d3d;
  Ref<IDirect3DDevice8>& device_ = headless_.device;
  int width_, height_;

 private:
  size_t liveAtStart_;
};

}  // namespace d3dtest
