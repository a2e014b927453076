// .x meshes: an asymmetric mesh written by the test comes back exactly as the file stores it
// (left-handed positions, winding, v pointing down, frame transform applied), with one subset
// per material in the file's order; cloning, normals, subset drawing and broken files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/mesh.h"
#include "platform/d3dx/x_writer.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Positions not symmetric under any axis flip, a quad and two triangles, three materials used
// out of order (the quad uses the last), normals and texture coordinates per position.
xfile::Mesh AsymmetricMesh() {
  xfile::Mesh m;
  m.positions = {{-1, 1, 2}, {1, 1, 2}, {1, -1, 3}, {-1, -1, 2.5f}, {0.5f, 0.25f, 4}};
  m.normals = {{0, 0, -1}, {0, 0.6f, -0.8f}, {0.6f, 0, -0.8f}, {0, 0, -1}, {0, -0.6f, 0.8f}};
  m.uvs = {{0, 0.1f}, {1, 0.2f}, {0.9f, 0.8f}, {0.1f, 0.95f}, {0.5f, 0.3f}};
  m.faces = {{0, 1, 2, 3}, {0, 4, 1}, {3, 2, 4}};
  xfile::Material red, green, blue;
  red.diffuse = {1, 0, 0, 1};
  red.power = 8;
  red.specular = {0.5f, 0.5f, 0.5f};
  red.texture = "red.png";
  green.diffuse = {0, 1, 0, 0.5f};
  green.emissive = {0.25f, 0, 0};
  blue.diffuse = {0, 0, 1, 1};
  blue.texture = "tex\\blue.bmp";
  m.materials = {red, green, blue};
  m.faceMaterials = {2, 0, 1};
  return m;
}

struct Vertex {  // XYZ | NORMAL | TEX1
  float position[3], normal[3], uv[2];
};

class MeshTest : public DeviceTest {
 protected:
  // Writes the mesh to a file and loads it; the mesh, or null.
  Ref<ID3DXMesh> Load(const xfile::Mesh& mesh, DWORD* materialCount = nullptr, Ref<ID3DXBuffer>* materials = nullptr) {
    const std::string path = testsupport::FreshDir() + "/mesh.x";
    EXPECT_TRUE(xfile::WriteTextFile(path, mesh));
    Ref<ID3DXMesh> loaded;
    DWORD count = 0;
    ID3DXBuffer* list = nullptr;
    EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), D3DXMESH_SYSTEMMEM, device_.get(), nullptr, &list, &count, loaded.put()),
              D3D_OK);
    if (materialCount) *materialCount = count;
    if (materials) materials->reset(list);
    else if (list) list->Release();
    return loaded;
  }

  // The vertices of each face corner, in index order.
  static std::vector<Vertex> Corners(ID3DXMesh* mesh) {
    std::vector<Vertex> corners;
    BYTE* v = nullptr;
    BYTE* i = nullptr;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &v), D3D_OK);
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &i), D3D_OK);
    for (DWORD k = 0; k < mesh->GetNumFaces() * 3; ++k) {
      uint16_t index;
      std::memcpy(&index, i + 2 * k, 2);
      EXPECT_LT(index, mesh->GetNumVertices());
      Vertex corner;
      std::memcpy(&corner, v + size_t(index) * sizeof(Vertex), sizeof corner);
      corners.push_back(corner);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return corners;
  }
};

TEST_F(MeshTest, LoadsTheFileAsItIsStored) {
  const xfile::Mesh file = AsymmetricMesh();
  DWORD count = 0;
  Ref<ID3DXBuffer> materials;
  Ref<ID3DXMesh> mesh = Load(file, &count, &materials);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1));
  EXPECT_EQ(mesh->GetNumVertices(), 5u);  // corners that agree in everything share a vertex
  ASSERT_EQ(mesh->GetNumFaces(), 4u);

  // Faces grouped by material (0, 1, 2), each polygon fanned as (v0, vi, vi+1) in file order.
  const int expected[4][3] = {{0, 4, 1}, {3, 2, 4}, {0, 1, 2}, {0, 2, 3}};
  std::vector<Vertex> corners = Corners(mesh.get());
  for (int f = 0; f < 4; ++f) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
      const Vertex& c = corners[size_t(f) * 3 + k];
      const int p = expected[f][k];
      for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(c.position[a], file.positions[p][a]);
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(c.normal[a], file.normals[p][a], 1e-6);
      for (int a = 0; a < 2; ++a) EXPECT_NEAR(c.uv[a], file.uvs[p][a], 1e-6);
    }
  }
  DWORD* attributes = nullptr;
  ASSERT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes), D3D_OK);
  EXPECT_EQ(std::vector<DWORD>(attributes, attributes + 4), (std::vector<DWORD>{0, 1, 2, 2}));
  mesh->UnlockAttributeBuffer();
  DWORD ranges = 0;
  ASSERT_EQ(mesh->GetAttributeTable(nullptr, &ranges), D3D_OK);
  ASSERT_EQ(ranges, 3u);
  D3DXATTRIBUTERANGE table[3];
  mesh->GetAttributeTable(table, &ranges);
  EXPECT_EQ(table[2].AttribId, 2u);
  EXPECT_EQ(table[2].FaceStart, 2u);
  EXPECT_EQ(table[2].FaceCount, 2u);

  // The material list in the file's order, with colours and texture names.
  ASSERT_EQ(count, 3u);
  ASSERT_TRUE(materials);
  const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
  EXPECT_FLOAT_EQ(m[0].MatD3D.Diffuse.r, 1);
  EXPECT_FLOAT_EQ(m[0].MatD3D.Diffuse.g, 0);
  EXPECT_FLOAT_EQ(m[0].MatD3D.Power, 8);
  EXPECT_FLOAT_EQ(m[0].MatD3D.Specular.r, 0.5f);
  ASSERT_TRUE(m[0].pTextureFilename);
  EXPECT_STREQ(m[0].pTextureFilename, "red.png");
  EXPECT_FLOAT_EQ(m[1].MatD3D.Diffuse.g, 1);
  EXPECT_FLOAT_EQ(m[1].MatD3D.Diffuse.a, 0.5f);
  EXPECT_FLOAT_EQ(m[1].MatD3D.Emissive.r, 0.25f);
  EXPECT_EQ(m[1].pTextureFilename, nullptr);
  EXPECT_FLOAT_EQ(m[2].MatD3D.Diffuse.b, 1);
  ASSERT_TRUE(m[2].pTextureFilename);
  EXPECT_STREQ(m[2].pTextureFilename, "tex\\blue.bmp");
}

TEST_F(MeshTest, FrameTransformIsApplied) {
  xfile::Mesh file = AsymmetricMesh();
  file.framed = true;
  // v' = v·M: x doubled, then moved by (10, 20, 30).
  file.frame = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  Ref<ID3DXMesh> mesh = Load(file);
  ASSERT_TRUE(mesh);
  std::vector<Vertex> corners = Corners(mesh.get());
  ASSERT_EQ(corners.size(), 12u);
  // First corner of the first face: position 0 (-1, 1, 2).
  EXPECT_FLOAT_EQ(corners[0].position[0], 8);
  EXPECT_FLOAT_EQ(corners[0].position[1], 21);
  EXPECT_FLOAT_EQ(corners[0].position[2], 32);
  // Second corner: position 4 (0.5, 0.25, 4).
  EXPECT_FLOAT_EQ(corners[1].position[0], 11);
  EXPECT_FLOAT_EQ(corners[1].position[1], 20.25f);
  EXPECT_FLOAT_EQ(corners[1].position[2], 34);
}

TEST_F(MeshTest, FileWithoutMaterialsHasOneSubset) {
  xfile::Mesh file;
  file.positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  file.faces = {{0, 1, 2}};
  DWORD count = 0;
  Ref<ID3DXMesh> mesh = Load(file, &count);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));
  DWORD ranges = 0;
  mesh->GetAttributeTable(nullptr, &ranges);
  EXPECT_EQ(ranges, 1u);
}

TEST_F(MeshTest, CloneZeroesNewElementsAndComputeNormalsFacesTheViewer) {
  Ref<ID3DXMesh> mesh = Load(AsymmetricMesh());
  ASSERT_TRUE(mesh);
  Ref<ID3DXMesh> clone;
  ASSERT_EQ(mesh->CloneMeshFVF(0, 0x252, device_.get(), clone.put()), D3D_OK);
  EXPECT_EQ(clone->GetFVF(), 0x252u);
  EXPECT_EQ(clone->GetNumVertices(), mesh->GetNumVertices());
  EXPECT_EQ(clone->GetNumFaces(), mesh->GetNumFaces());
  struct Wide {  // XYZ | NORMAL | DIFFUSE | TEX2
    float position[3], normal[3];
    D3DCOLOR diffuse;
    float uv0[2], uv1[2];
  };
  static_assert(sizeof(Wide) == 44);
  BYTE* a = nullptr;
  BYTE* b = nullptr;
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &a);
  clone->LockVertexBuffer(D3DLOCK_READONLY, &b);
  for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
    Vertex from;
    Wide to;
    std::memcpy(&from, a + i * sizeof(Vertex), sizeof from);
    std::memcpy(&to, b + i * sizeof(Wide), sizeof to);
    EXPECT_EQ(std::memcmp(from.position, to.position, 12), 0);
    EXPECT_EQ(std::memcmp(from.normal, to.normal, 12), 0);
    EXPECT_EQ(std::memcmp(from.uv, to.uv0, 8), 0);
    EXPECT_EQ(to.diffuse, 0u);
    EXPECT_EQ(to.uv1[0], 0.0f);
    EXPECT_EQ(to.uv1[1], 0.0f);
  }
  clone->UnlockVertexBuffer();
  mesh->UnlockVertexBuffer();
  Ref<IDirect3DVertexBuffer8> vb;
  Ref<IDirect3DIndexBuffer8> ib;
  ASSERT_EQ(clone->GetVertexBuffer(vb.put()), D3D_OK);
  ASSERT_EQ(clone->GetIndexBuffer(ib.put()), D3D_OK);
  D3DINDEXBUFFER_DESC desc{};
  ib->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX16);

  // One clockwise triangle in the plane z = 1 (seen from the origin): its normal is (0, 0, -1).
  xfile::Mesh flat;
  flat.positions = {{-1, 1, 1}, {1, 1, 1}, {-1, -1, 1}};
  flat.normals = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  flat.uvs = {{0, 0}, {1, 0}, {0, 1}};
  flat.faces = {{0, 1, 2}};
  Ref<ID3DXMesh> tri = Load(flat);
  ASSERT_TRUE(tri);
  ASSERT_EQ(D3DXComputeNormals(tri.get(), nullptr), D3D_OK);
  for (const Vertex& c : Corners(tri.get())) {
    EXPECT_NEAR(c.normal[0], 0, 1e-6);
    EXPECT_NEAR(c.normal[1], 0, 1e-6);
    EXPECT_NEAR(c.normal[2], -1, 1e-6);
  }
}

TEST_F(MeshTest, DrawSubsetDrawsOneMaterialWithTheFixedFunctionPipeline) {
  // Two clockwise triangles in clip space (identity transforms): material 0 on the left half,
  // material 1 on the right. The default culling removes counter-clockwise faces, so a
  // reversed winding would draw nothing.
  xfile::Mesh file;
  file.positions = {{-0.9f, 0.9f, 0.5f}, {-0.1f, 0.9f, 0.5f}, {-0.9f, -0.9f, 0.5f},
                    {0.1f, 0.9f, 0.5f},  {0.9f, 0.9f, 0.5f},  {0.1f, -0.9f, 0.5f}};
  file.faces = {{0, 1, 2}, {3, 4, 5}};
  file.materials = {xfile::Material{}, xfile::Material{}};
  file.faceMaterials = {0, 1};
  Ref<ID3DXMesh> mesh = Load(file);
  ASSERT_TRUE(mesh);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  // A vertex shader set before is replaced by the mesh's own format.
  device_->SetVertexShader(D3DFVF_XYZRHW);
  ASSERT_EQ(mesh->DrawSubset(1), D3D_OK);
  ASSERT_EQ(mesh->DrawSubset(7), D3D_OK);  // no such subset: nothing
  DWORD shader = 0;
  device_->GetVertexShader(&shader);
  EXPECT_EQ(shader, static_cast<DWORD>(D3DFVF_XYZ));
  std::vector<uint32_t> frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 40, 64), 0x000000));    // left triangle: not drawn
  EXPECT_TRUE(RgbNear(At(frame, 148, 64), 0xFFFFFF));   // right triangle: white
  EXPECT_TRUE(RgbNear(At(frame, 240, 240), 0x000000));  // outside both
}

TEST_F(MeshTest, MeshBeyond16BitIndicesGets32BitIndices) {
  // 21,846 separate triangles: 65,538 vertices, two more than 16-bit indices address.
  xfile::Mesh file;
  for (uint32_t t = 0; t < 21846; ++t) {
    const float x = static_cast<float>(t % 200), y = static_cast<float>(t / 200);
    file.positions.push_back({x, y, 1});
    file.positions.push_back({x + 0.5f, y, 1});
    file.positions.push_back({x, y + 0.5f, 1});
    file.faces.push_back({3 * t, 3 * t + 1, 3 * t + 2});
  }
  Ref<ID3DXMesh> mesh = Load(file);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->GetNumVertices(), 65538u);
  EXPECT_TRUE(mesh->GetOptions() & D3DXMESH_32BIT);
  Ref<IDirect3DIndexBuffer8> ib;
  ASSERT_EQ(mesh->GetIndexBuffer(ib.put()), D3D_OK);
  D3DINDEXBUFFER_DESC desc{};
  ib->GetDesc(&desc);
  EXPECT_EQ(desc.Format, D3DFMT_INDEX32);
  // The last triangle's corners are the last three vertices, at its own position.
  BYTE* indices = nullptr;
  BYTE* vertices = nullptr;
  mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices);
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices);
  uint32_t last[3];
  std::memcpy(last, indices + (65538 - 3) * 4, sizeof last);
  EXPECT_EQ(last[0], 65535u);
  EXPECT_EQ(last[2], 65537u);
  float position[3];
  std::memcpy(position, vertices + size_t(last[2]) * 12, sizeof position);
  EXPECT_FLOAT_EQ(position[0], 45);  // triangle 21845: column 45, row 109
  EXPECT_FLOAT_EQ(position[1], 109.5f);
  mesh->UnlockVertexBuffer();
  mesh->UnlockIndexBuffer();
}

TEST_F(MeshTest, ReadsTheBinaryForm) {
  // "xof 0303bin 0032", then tokens: name "Mesh", {, integer list (3 vertices), float list of
  // the positions, integer list (1 face: 3; 0, 1, 2), }.
  std::vector<uint8_t> bytes;
  const std::string header = "xof 0303bin 0032";
  bytes.insert(bytes.end(), header.begin(), header.end());
  auto word = [&](uint16_t w) { bytes.insert(bytes.end(), {uint8_t(w), uint8_t(w >> 8)}); };
  auto dword = [&](uint32_t d) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(d >> (8 * i)));
  };
  word(1), dword(4);
  for (char c : std::string("Mesh")) bytes.push_back(uint8_t(c));
  word(10);
  word(6), dword(1), dword(3);
  const float positions[9] = {-1, 1, 2, 1, 1, 2, -1, -1, 3};
  word(7), dword(9);
  for (float f : positions) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    dword(bits);
  }
  word(6), dword(5), dword(1), dword(3), dword(0), dword(1), dword(2);
  word(11);
  Ref<ID3DXMesh> mesh;
  ASSERT_EQ(D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), 0, device_.get(), nullptr,
                                      nullptr, nullptr, mesh.put()),
            D3D_OK);
  ASSERT_EQ(mesh->GetNumFaces(), 1u);
  BYTE* v = nullptr;
  mesh->LockVertexBuffer(D3DLOCK_READONLY, &v);
  float stored[9];
  std::memcpy(stored, v, sizeof stored);  // XYZ only, in first-use order: the file's order here
  mesh->UnlockVertexBuffer();
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(stored[i], positions[i]);
}

TEST_F(MeshTest, MissingOrBrokenFilesFailCleanly) {
  const std::string dir = testsupport::FreshDir();
  const std::string text = xfile::WriteText(AsymmetricMesh());
  const std::vector<std::string> broken = {
      "",
      "not a mesh file at all",
      "xof 0303txt 0032\n",                                  // header only
      text.substr(0, text.size() / 2),                       // cut in the middle
      "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,9;;\n}\n",  // index 9 of 3
      std::string("xof 0303bin 0032") + std::string(40, '\xff'),
  };
  int n = 0;
  for (const std::string& bytes : broken) {
    SCOPED_TRACE(n);
    const std::string path = dir + "/broken" + std::to_string(n++) + ".x";
    ASSERT_TRUE(testsupport::WriteText(path, bytes));
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 77;
    testing::internal::CaptureStderr();
    EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), 0, device_.get(), nullptr, &materials, &count, &mesh),
              D3DXERR_INVALIDDATA);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(count, 77u);
  }
  ID3DXMesh* mesh = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(D3DXLoadMeshFromX((dir + "/missing.x").c_str(), 0, device_.get(), nullptr, nullptr, nullptr, &mesh),
            D3DXERR_INVALIDDATA);
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(mesh, nullptr);
}

}  // namespace
