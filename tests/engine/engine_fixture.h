// Shared pieces of the engine's device tests: the headless device fixture with the texture store
// started on it, BMP files made by code, and small scene descriptions to write with the scene
// writer (a camera on the z axis looking at the origin, quads facing it).
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene_format.h"
#include "engine/texture_store.h"
#include "tests/support/device_fixture.h"
#include "tools/content/scene_builder.h"

namespace enginetest {

// A 24-bit bottom-up BMP with the pixel colour (0xRRGGBB) of each (x, y), y = 0 the top row.
std::vector<uint8_t> Bmp24(int width, int height, const std::function<uint32_t(int, int)>& pixel);
// An 8-bit BMP whose index bytes are the alpha of each (x, y) (grey identity palette).
std::vector<uint8_t> Bmp8(int width, int height, const std::function<uint8_t(int, int)>& index);

// Keys, records, quads and sibling rows come from the scene builder of the content writers.
using scenebuild::AddQuad;
using scenebuild::Key;
using scenebuild::LinkSiblings;
using scenebuild::Node;

// A scene with the camera "cam" at (0, 0, -10) looking along +z with a field of view of 90°, driven
// by a node, and one untextured material "red" (colour (1, 0, 0)).
ZQX_SceneDesc CameraScene();

// Writes a red textured quad of 8 x 8 units, 10 units in front of the camera of CameraScene, as
// data/quad.trv with its texture data/red.bmp. False when a file cannot be written.
bool WriteQuadScene();

class EngineDeviceTest : public d3dtest::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Begins a scene with the target cleared to black, the way the scene slot leaves the device
  // (lighting off, culling off).
  void BeginFrame();
  // Ends the scene and reads the frame.
  std::vector<uint32_t> EndFrame();
  std::string previous_;
};

}  // namespace enginetest
