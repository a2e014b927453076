// The helper tests' device (SceneDeviceTest): the shared headless device fixture at 256 x 256,
// cleared to opaque black with a scene begun, so a test draws at once; Frame ends the scene before
// reading back.
#pragma once
#include <vector>

#include "tests/support/device_fixture.h"

using d3dtest::RgbNear;

class SceneDeviceTest : public d3dtest::DeviceTest {
 protected:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 256;

  SceneDeviceTest() : d3dtest::DeviceTest(kWidth, kHeight) {}

  void SetUp() override {
    d3dtest::DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
  }

  // Ends the scene, presents and returns the frame (0xAARRGGBB words, top row first).
  std::vector<uint32_t> Frame() {
    device_->EndScene();
    return d3dtest::DeviceTest::Frame();
  }
};
