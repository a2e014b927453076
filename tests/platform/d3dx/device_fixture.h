// A headless device for the helper tests: an EGL surfaceless context, a device with a small back
// buffer and a depth buffer, and read-back of the presented frame.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/window/window.h"

class DeviceTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 256;

  void SetUp() override {
    std::string error;
    window_ = window::CreateHeadless(&error, {kWidth, kHeight});
    ASSERT_TRUE(window_) << error;
    d3d_.reset(Direct3DCreate8(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d_);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = kWidth;
    params.BackBufferHeight = kHeight;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window_.get();
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24X8;
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_.get(),
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, device_.put()),
              D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
  }

  void TearDown() override {
    device_.reset();
    d3d_.reset();
    window_.reset();
  }

  // Ends the scene, presents and returns the frame (0xAARRGGBB words, top row first).
  std::vector<uint32_t> Frame() {
    device_->EndScene();
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    EXPECT_TRUE(device_->ReadPresentedFrame(pixels.data(), kWidth, kHeight));
    return pixels;
  }

  static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y) * kWidth + x]; }

  // The RGB of a pixel within a few levels of expected (alpha ignored).
  static ::testing::AssertionResult RgbNear(uint32_t actual, uint32_t expected, int tolerance = 3) {
    for (int shift : {0, 8, 16}) {
      const int a = (actual >> shift) & 0xff, e = (expected >> shift) & 0xff;
      if (std::abs(a - e) > tolerance)
        return ::testing::AssertionFailure() << std::hex << "0x" << (actual & 0xffffff) << " vs expected 0x"
                                             << (expected & 0xffffff);
    }
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<window::Window> window_;
  Ref<IDirect3D8> d3d_;
  Ref<IDirect3DDevice8> device_;
};
