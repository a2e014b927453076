// Shared pieces of the engine's device tests (see engine_fixture.h).
#include "tests/engine/engine_fixture.h"

#include <filesystem>

#include "tests/support/test_support.h"
#include "tools/content/image_files.h"
#include "tools/content/scene_writer.h"

namespace enginetest {

// Samples pixel(x, y) over the whole width x height through fixtures::Sample and writes the result
// as a 24-bit BMP.
std::vector<uint8_t> Bmp24(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
  return fixtures::Bmp24(width, height, fixtures::Sample(width, height, pixel));
}

std::vector<uint8_t> Bmp8(int width, int height, const std::function<uint8_t(int, int)>& index) {
  return fixtures::Bmp8Grey(width, height, fixtures::Sample<uint8_t>(width, height, index));
}

// A 100-frame scene holding one material and a camera object with a keyframer node, both named
// cam, at (0, 0, -10).
ZQX_SceneDesc CameraScene() {
  ZQX_SceneDesc s;
  s.frameCount = 100;
  s.materials = {{"red", 0x040, 1.0f, 1.0f, 0.0f, 0.0f, "", ""}};
  s.objects.push_back(scenebuild::Camera("cam", 90.0f, ZQX_CVector(0, 0, -10)));
  s.keyframers.push_back(Node(ZQX_NODE_CAMERA, "cam", "cam", ZQX_CVector(0, 0, -10)));
  return s;
}

// Writes the texture before the scene file that names it; the 8 x 8 quad spans -4..4 at z 0 with
// material tex.
bool WriteQuadScene() {
  testsupport::WriteFile("data/red.bmp", Bmp24(8, 8, [](int, int) { return 0xFF0000u; }));
  ZQX_SceneDesc s = CameraScene();
  s.materials.push_back({"tex", 0, 1.0f, 0.0f, 1.0f, 0.0f, "red.bmp", ""});
  ZQX_ObjectDesc mesh;
  mesh.name = "quad";
  mesh.type = ZQX_OBJECT_SEGMENTED_MESH;
  AddQuad(mesh.mesh, -4, -4, 4, 4, 0, "tex");
  s.objects.push_back(mesh);
  return ZQX_WriteSceneFile("data/quad.trv", s);
}

// Moves into a fresh directory so each test's files stay apart, and remembers the old one for
// TearDown.
void EngineDeviceTest::SetUp() {
  d3dtest::DeviceTest::SetUp();
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(testsupport::FreshDir());
  ZQX_SetDataFolder("data");
  ZQX_InitTextures(device_.get(), D3DFMT_A8R8G8B8);
}

// Undoes SetUp in reverse order: textures go before the device that the base TearDown releases.
void EngineDeviceTest::TearDown() {
  ZQX_ReleaseTextures();
  std::filesystem::current_path(previous_);
  d3dtest::DeviceTest::TearDown();
}

// Culling is off so the quad shows from either side; a failed BeginScene only returns from this
// method, not the test.
void EngineDeviceTest::BeginFrame() {
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

std::vector<uint32_t> EngineDeviceTest::EndFrame() {
  device_->EndScene();
  return Frame();
}

}  // namespace enginetest
