// Shared pieces of the engine's device tests (see engine_fixture.h).
#include "tests/engine/engine_fixture.h"

#include <filesystem>

#include "engine/writer/scene_writer.h"
#include "tests/support/fixtures/image_fixtures.h"
#include "tests/support/test_support.h"

namespace enginetest {

namespace {

// The values of fn for every (x, y), row 0 first.
template <typename T, typename F>
std::vector<T> Sample(int width, int height, const F& fn) {
  std::vector<T> values;
  values.reserve(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) values.push_back(fn(x, y));
  return values;
}

}  // namespace

std::vector<uint8_t> Bmp24(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
  return fixtures::Bmp24(width, height, Sample<uint32_t>(width, height, pixel));
}

std::vector<uint8_t> Bmp8(int width, int height, const std::function<uint8_t(int, int)>& index) {
  return fixtures::Bmp8Grey(width, height, Sample<uint8_t>(width, height, index));
}

ZQX_VectorKey Key(float time, float x, float y, float z) {
  ZQX_VectorKey k;
  k.time = time;
  k.value = ZQX_CVector(x, y, z);
  return k;
}

void AddQuad(ZQX_MeshDesc& mesh, float x0, float y0, float x1, float y1, float z, const std::string& material) {
  const uint16_t base = static_cast<uint16_t>(mesh.vertices.size());
  const float corners[4][4] = {{x0, y1, 0, 0}, {x1, y1, 1, 0}, {x1, y0, 1, 1}, {x0, y0, 0, 1}};
  for (const auto& c : corners) {
    ZQX_MeshVertex v;
    v.position[0] = c[0], v.position[1] = c[1], v.position[2] = z;
    v.normal[2] = -1.0f;
    v.u = c[2], v.v = c[3];
    mesh.vertices.push_back(v);
  }
  const uint32_t start = static_cast<uint32_t>(mesh.indices.size());
  for (uint16_t i : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(static_cast<uint16_t>(base + i));
  mesh.segments.push_back({material, start, 2});
  mesh.primitiveCount += 2;
}

ZQX_KeyframerDesc Node(uint32_t kind, const std::string& name, const std::string& object, ZQX_CVector position) {
  ZQX_KeyframerDesc n;
  n.kind = kind;
  n.name = name;
  n.object = object;
  n.position = {Key(0, position.x, position.y, position.z)};
  return n;
}

void LinkSiblings(std::vector<ZQX_KeyframerDesc>& nodes) {
  for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].sibling = static_cast<int32_t>(i + 1);
}

ZQX_SceneDesc CameraScene() {
  ZQX_SceneDesc s;
  s.frameCount = 100;
  s.materials = {{"red", 0x040, 1.0f, 1.0f, 0.0f, 0.0f, "", ""}};
  ZQX_ObjectDesc camera;
  camera.name = "cam";
  camera.type = ZQX_OBJECT_CAMERA;
  camera.position = ZQX_CVector(0, 0, -10);
  camera.fov = 90.0f;
  s.objects.push_back(camera);
  s.keyframers.push_back(Node(ZQX_NODE_CAMERA, "cam", "cam", ZQX_CVector(0, 0, -10)));
  return s;
}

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

void EngineDeviceTest::SetUp() {
  d3dtest::DeviceTest::SetUp();
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(testsupport::FreshDir());
  ZQX_SetDataFolder("data");
  ZQX_InitTextures(device_.get(), D3DFMT_A8R8G8B8);
}

void EngineDeviceTest::TearDown() {
  ZQX_ReleaseTextures();
  std::filesystem::current_path(previous_);
  d3dtest::DeviceTest::TearDown();
}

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
