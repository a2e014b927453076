// Shared pieces of the engine's device tests (see engine_fixture.h).
#include "tests/engine/engine_fixture.h"

#include <filesystem>

#include "tests/support/test_support.h"

namespace enginetest {

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

std::vector<uint8_t> BmpHeader(int width, int height, int bits, uint32_t paletteBytes, uint32_t imageBytes) {
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, 54 + paletteBytes + imageBytes);
  Put32(b, 0);
  Put32(b, 54 + paletteBytes);
  Put32(b, 40);
  Put32(b, width);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, imageBytes);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  return b;
}

}  // namespace

std::vector<uint8_t> Bmp24(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
  const int row = (width * 3 + 3) & ~3;
  std::vector<uint8_t> b = BmpHeader(width, height, 24, 0, row * height);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixel(x, y);
      b.push_back(c & 0xFF);
      b.push_back((c >> 8) & 0xFF);
      b.push_back((c >> 16) & 0xFF);
    }
    for (int p = width * 3; p < row; ++p) b.push_back(0);
  }
  return b;
}

std::vector<uint8_t> Bmp8(int width, int height, const std::function<uint8_t(int, int)>& index) {
  const int row = (width + 3) & ~3;
  std::vector<uint8_t> b = BmpHeader(width, height, 8, 1024, row * height);
  for (uint32_t i = 0; i < 256; ++i) Put32(b, i * 0x010101u);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) b.push_back(index(x, y));
    for (int p = width; p < row; ++p) b.push_back(0);
  }
  return b;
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
