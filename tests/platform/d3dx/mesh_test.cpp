// .x meshes: an asymmetric mesh written by the test comes back exactly as the file stores it
// (left-handed positions, winding, v pointing down, frame transform applied, vertices never
// merged), with one subset per material in the file's order; the text grammar, the binary and
// compressed forms; cloning, normals, subset drawing; broken and hostile files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx/mesh.h"
#include "platform/os/report.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_support.h"
#include "tools/content/x_writer.h"

namespace {

// Positions not symmetric under any axis flip, a quad and two triangles, three materials used
// out of order (the quad uses the last), normals and texture coordinates per position.
xfile::Mesh AsymmetricMesh() {
  xfile::Mesh m;
  m.positions = {{-1, 1, 2}, {1, 1, 2}, {1, -1, 3}, {-1, -1, 2.5f}, {0.5f, 0.25f, 4}};
  m.normals = {{0, 0, -1}, {0, 0.6f, -0.8f}, {0.6f, 0, -0.8f}, {0, 0, -1}, {0, -0.6f, 0.8f}};
  // 0.4 and 1e-21 do not survive v' = 1 - (1 - v).
  m.uvs = {{0.4f, 0.1f}, {1, 0.4f}, {0.9f, 1e-21f}, {0.1f, 0.95f}, {0.5f, 0.3f}};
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

class MeshTest : public SceneDeviceTest {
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
  EXPECT_EQ(mesh->GetNumVertices(), 5u);  // one vertex per vertex of the file
  ASSERT_EQ(mesh->GetNumFaces(), 4u);

  // Faces grouped by material (0, 1, 2), each polygon fanned as (v0, vi, vi+1) in file order.
  const int expected[4][3] = {{0, 4, 1}, {3, 2, 4}, {0, 1, 2}, {0, 2, 3}};
  std::vector<Vertex> corners = Corners(mesh.get());
  for (int f = 0; f < 4; ++f) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
      const Vertex& c = corners[size_t(f) * 3 + k];
      const int p = expected[f][k];
      for (int a = 0; a < 3; ++a) EXPECT_EQ(c.position[a], file.positions[p][a]);
      for (int a = 0; a < 3; ++a) EXPECT_EQ(c.normal[a], file.normals[p][a]);
      for (int a = 0; a < 2; ++a) EXPECT_EQ(c.uv[a], file.uvs[p][a]);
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

// The binary body of a one-triangle mesh: name "Mesh", {, integer list (3 vertices), float list
// of the positions, integer list (1 face: 3; 0, 1, 2), }.
const float kBinaryPositions[9] = {-1, 1, 2, 1, 1, 2, -1, -1, 3};
std::string BinaryBody() {
  std::string bytes;
  auto word = [&](uint16_t w) { bytes += {char(w), char(w >> 8)}; };
  auto dword = [&](uint32_t d) {
    for (int i = 0; i < 4; ++i) bytes.push_back(char(d >> (8 * i)));
  };
  word(1), dword(4);
  bytes += "Mesh";
  word(10);
  word(6), dword(1), dword(3);
  word(7), dword(9);
  for (float f : kBinaryPositions) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    dword(bits);
  }
  word(6), dword(5), dword(1), dword(3), dword(0), dword(1), dword(2);
  word(11);
  return bytes;
}

// A compressed file: the header with format "tzip" or "bzip", the unpacked size (header
// included), then blocks of blockSize bytes, each deflated against the 32 KiB before it.
std::string Compressed(const char* format, const std::string& body, size_t blockSize) {
  std::string out = std::string("xof 0303") + format + "0032";
  const uint32_t total = static_cast<uint32_t>(body.size() + 16);
  for (int i = 0; i < 4; ++i) out.push_back(char(total >> (8 * i)));
  for (size_t at = 0; at < body.size(); at += blockSize) {
    const size_t n = std::min(blockSize, body.size() - at);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const size_t window = std::min<size_t>(at, 32768);
    if (window) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - window), uInt(window));
    std::string packed(deflateBound(&z, uLong(n)) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
    z.avail_in = uInt(n);
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(packed.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    packed.resize(z.total_out);
    deflateEnd(&z);
    const uint16_t sizes[2] = {uint16_t(n), uint16_t(packed.size() + 2)};
    out.append(reinterpret_cast<const char*>(sizes), 4);
    out += "CK" + packed;
  }
  return out;
}

// Loads from memory; the mesh, or null.
Ref<ID3DXMesh> LoadBytes(IDirect3DDevice8* device, const std::string& bytes, DWORD* materialCount = nullptr) {
  Ref<ID3DXMesh> mesh;
  testsupport::StderrCapture stderrCapture;
  D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), 0, device, nullptr, nullptr,
                            materialCount, mesh.put());
  const std::string said = stderrCapture.Take();
  EXPECT_EQ(said.empty(), bool(mesh)) << said;
  return mesh;
}

// The vertex buffer's bytes.
std::string VertexBytes(ID3DXMesh* mesh) {
  BYTE* v = nullptr;
  EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &v), D3D_OK);
  Ref<IDirect3DVertexBuffer8> vb;
  mesh->GetVertexBuffer(vb.put());
  D3DVERTEXBUFFER_DESC desc{};
  vb->GetDesc(&desc);
  std::string bytes(reinterpret_cast<const char*>(v), desc.Size);
  mesh->UnlockVertexBuffer();
  return bytes;
}

TEST_F(MeshTest, ReadsTheBinaryAndCompressedForms) {
  const std::string binary = "xof 0303bin 0032" + BinaryBody();
  Ref<ID3DXMesh> mesh = LoadBytes(device_.get(), binary);
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->GetNumFaces(), 1u);
  float stored[9];
  const std::string vertices = VertexBytes(mesh.get());  // XYZ only, in the file's order
  ASSERT_EQ(vertices.size(), sizeof stored);
  std::memcpy(stored, vertices.data(), sizeof stored);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(stored[i], kBinaryPositions[i]);
  // The compressed binary form gives the same vertices.
  Ref<ID3DXMesh> unpacked = LoadBytes(device_.get(), Compressed("bzip", BinaryBody(), 32768));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(VertexBytes(unpacked.get()), vertices);

  // The compressed text form, in one block and in small blocks that refer back to earlier ones,
  // gives the same mesh as the text.
  const std::string text = xfile::WriteText(AsymmetricMesh());
  Ref<ID3DXMesh> plain = LoadBytes(device_.get(), text);
  ASSERT_TRUE(plain);
  for (size_t block : {size_t(32768), size_t(48)}) {
    SCOPED_TRACE(block);
    DWORD count = 0;
    Ref<ID3DXMesh> packed = LoadBytes(device_.get(), Compressed("tzip", text.substr(16), block), &count);
    ASSERT_TRUE(packed);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(packed->GetNumFaces(), plain->GetNumFaces());
    EXPECT_EQ(VertexBytes(packed.get()), VertexBytes(plain.get()));
  }
}

// The text grammar beyond what the writer writes: integer tokens in FLOAT fields, comments,
// template declarations, a header object, unknown objects, nested frames, material references,
// a vertex used with two normals, and a second mesh without materials (merged after the first,
// with the grey material after the first mesh's).
TEST_F(MeshTest, ReadsTheTextGrammar) {
  const std::string text =
      "xof 0303txt 0032\n"
      "// a comment\n"
      "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n"
      "Header { 1; 0; 1; }\n"
      "Material Red { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"red.png\"; } }\n"
      "Unknown { 5; Nested { \"x\"; } }\n"
      "Frame Outer {\n"
      " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,30,1;; }  # integers only\n"
      " Frame Inner {\n"
      "  FrameTransformMatrix { 2,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; }\n"
      "  Mesh Tri {\n"
      "   4; 0;0;1;, 1;0;1;, 0;1;1;, 1;1;1;;\n"
      "   2; 3;0,2,1;, 3;1,2,3;;\n"
      "   MeshNormals { 2; 0;0;-1;, 0;0;1;; 2; 3;0,0,0;, 3;1,1,1;; }\n"
      "   MeshMaterialList { 1; 2; 0, 0;; { Red } }\n"
      "  }\n"
      " }\n"
      "}\n"
      "Mesh Second { 3; 5;5;5;, 6;5;5;, 5;6;5;; 1; 3;0,1,2;; }\n";
  Ref<ID3DXMesh> mesh;
  Ref<ID3DXBuffer> materials;
  DWORD count = 0;
  ASSERT_EQ(D3DXLoadMeshFromXInMemory(text.data(), static_cast<DWORD>(text.size()), 0, device_.get(), nullptr,
                                      materials.put(), &count, mesh.put()),
            D3D_OK);
  ASSERT_EQ(count, 2u);
  const auto* m = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
  EXPECT_EQ(m[0].MatD3D.Diffuse.r, 1);
  EXPECT_STREQ(m[0].pTextureFilename, "red.png");
  EXPECT_EQ(m[1].MatD3D.Diffuse.r, 0.5f);
  EXPECT_EQ(m[1].pTextureFilename, nullptr);
  // Vertices 1 and 2 are used with both normals: each gets a copy after the file's four; the
  // second mesh's three follow.
  ASSERT_EQ(mesh->GetNumVertices(), 9u);
  ASSERT_EQ(mesh->GetNumFaces(), 3u);
  D3DXATTRIBUTERANGE table[2];
  DWORD ranges = 2;
  ASSERT_EQ(mesh->GetAttributeTable(table, &ranges), D3D_OK);
  ASSERT_EQ(ranges, 2u);
  EXPECT_EQ(table[1].AttribId, 1u);
  EXPECT_EQ(table[1].VertexStart, 6u);
  EXPECT_EQ(table[1].VertexCount, 3u);
  struct Lit {
    float position[3], normal[3];
  };
  const std::string bytes = VertexBytes(mesh.get());
  ASSERT_EQ(bytes.size(), 9 * sizeof(Lit));
  Lit v[9];
  std::memcpy(v, bytes.data(), bytes.size());
  EXPECT_EQ(v[7].position[0], 6);
  // Vertex 1 (1, 0, 1): x doubled and moved by 1 in the inner frame, then by (10, 20, 30).
  EXPECT_EQ(v[1].position[0], 13);
  EXPECT_EQ(v[1].position[1], 20);
  EXPECT_EQ(v[1].position[2], 31);
  EXPECT_EQ(v[1].normal[2], -1);
  EXPECT_EQ(v[4].position[0], 13);  // its copy, with the second normal
  EXPECT_EQ(v[4].normal[2], 1);
  EXPECT_EQ(v[3].normal[2], 1);
}

// A tent of two slopes meeting at a ridge nearer the viewer, lit from the viewer by a white
// directional light after the effect's steps (clone with normals, computed normals). With the
// ridge's vertices duplicated in the file, each slope keeps its own face normal and is flat:
// N·L = 2 / |(±1.2, 0, -2)| = 0.8575, 219 everywhere. With the ridge shared, the ridge normals
// lean toward the viewer (each ridge vertex is in two triangles of one slope and one of the
// other: N·L = 0.9806), so the slopes brighten toward the ridge: at x = -0.215 (pixel 100) and
// x = +0.215 (pixel 155), 0.8575 + 0.1231 × 0.785 = 0.9541, 243.
TEST_F(MeshTest, DuplicatedVerticesKeepFlatNormals) {
  const std::array<float, 3> a{-1, 1, 0.8f}, b{0, 1, 0.2f}, c{0, -1, 0.2f}, d{-1, -1, 0.8f}, e{1, 1, 0.8f},
      f{1, -1, 0.8f};
  xfile::Mesh duplicated, shared;
  duplicated.positions = {a, b, c, d, b, e, f, c};
  duplicated.faces = {{0, 1, 2, 3}, {4, 5, 6, 7}};
  shared.positions = {a, b, c, d, e, f};
  shared.faces = {{0, 1, 2, 3}, {1, 4, 5, 2}};
  struct Case {
    const char* name;
    xfile::Mesh file;
    DWORD vertices;
    uint32_t left, right;
  };
  const Case cases[] = {{"duplicated ridge", duplicated, 8, 219, 219}, {"shared ridge", shared, 6, 243, 243}};
  D3DMATERIAL8 white{};
  white.Diffuse = {1, 1, 1, 1};
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Ref<ID3DXMesh> mesh = Load(t.file);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetNumVertices(), t.vertices);
    Ref<ID3DXMesh> lit;
    ASSERT_EQ(mesh->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_NORMAL, device_.get(), lit.put()), D3D_OK);
    ASSERT_EQ(D3DXComputeNormals(lit.get(), nullptr), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    device_->SetMaterial(&white);
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    ASSERT_EQ(lit->DrawSubset(0), D3D_OK);
    std::vector<uint32_t> frame = Frame();
    const uint32_t grey = 0x010101;
    EXPECT_TRUE(RgbNear(At(frame, 100, 128), t.left * grey));
    EXPECT_TRUE(RgbNear(At(frame, 155, 128), t.right * grey));
    device_->BeginScene();
  }
}

// Fails with D3DXERR_INVALIDDATA, no mesh, no materials and the count untouched, from memory and
// from a file alike; nothing is printed, and the file's reason is noted for its report.
void ExpectCleanFailure(IDirect3DDevice8* device, const std::string& bytes) {
  const std::string path = testing::TempDir() + "broken_mesh.x";
  ASSERT_TRUE(testsupport::WriteText(path, bytes));
  for (const bool fromFile : {false, true}) {
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD count = 77;
    testsupport::StderrCapture stderrCapture;
    EXPECT_EQ(fromFile ? D3DXLoadMeshFromX(path.c_str(), 0, device, nullptr, &materials, &count, &mesh)
                       : D3DXLoadMeshFromXInMemory(bytes.data(), static_cast<DWORD>(bytes.size()), 0, device, nullptr,
                                                   &materials, &count, &mesh),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(stderrCapture.Take(), "");
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(materials, nullptr);
    EXPECT_EQ(count, 77u);
  }
  EXPECT_NE(os::RefusalOf(path), "");
}

TEST_F(MeshTest, MissingOrBrokenFilesFailCleanly) {
  const std::string text = xfile::WriteText(AsymmetricMesh());
  const std::string head = "xof 0303txt 0032\n";
  const std::string triangle = "Mesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,2;;\n";
  auto binary = [](std::initializer_list<uint16_t> words) {
    std::string s = "xof 0303bin 0032";
    for (uint16_t w : words) s += {char(w), char(w >> 8)};
    return s;
  };
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::vector<std::string> broken = {
      "",
      "not a mesh file at all",
      head,                                                  // header only
      text.substr(0, text.size() / 2),                       // cut in the middle
      head + "Mesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,9;;\n}\n",  // index 9 of 3
      std::string("xof 0303bin 0032") + std::string(40, '\xff'),
      "xof 0303zzz 0032" + triangle + "}",                   // unknown format
      head + "Mesh { 4294967295; 0;0;0;; 1; 3;0,0,0;; }",    // counts past the data
      head + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 4294967295;0,1,2;; }",
      head + triangle + " MeshNormals { 4294967295; 0;0;1;; 1; 3;0,0,0;; }\n}",
      head + triangle + " MeshMaterialList { 4294967295; 1; 0;; Material { 1;1;1;1;;0;0;0;0;;0;0;0;; } }\n}",
      head + triangle + " MeshTextureCoords { 2; 0;0;, 1;1;; }\n}",  // fewer than the vertices
      head + triangle + " MeshMaterialList { 1; 1; 0;; { Missing } }\n}",
      head + triangle + " MeshMaterialList { 1; 1; 3;; Material { 1;1;1;1;;0;0;0;0;;0;0;0;; } }\n}",
      head + "Mesh { \"unclosed; }",
      head + "Mesh { 3.5; }",                                 // a count that is no integer
      binary({6, 0xffff, 0xffff}),                            // integer list of 4 Gi items
      binary({1, 0xffff, 0xffff}),                            // name of 4 GiB
      binary({7, 0, 0x4000}),                                 // float list of 1 Gi items
      binary({99}),                                           // unknown token
      "xof 0303tzip0032" + std::string("\xff\xff\xff\xff\xff\xff\x10\x00" "CKjunk", 14),
      "xof 0303tzip0032" + std::string("\xff\xff\xff\xff\x10\x00\x08\x00" "CK\x01\x02\x03\x04\x05\x06", 16),
      head + repeat("Frame {", 257) + triangle + "}" + repeat("}", 257),  // one level too deep
      head + repeat("Frame {", 200000) + repeat("}", 200000),
  };
  for (size_t n = 0; n < broken.size(); ++n) {
    SCOPED_TRACE(n);
    ExpectCleanFailure(device_.get(), broken[n]);
  }
  // The deepest nesting allowed loads.
  EXPECT_TRUE(LoadBytes(device_.get(), head + repeat("Frame {", 255) + triangle + "}" + repeat("}", 255)));

  // Every cut of a small file in each form fails cleanly, up to where the text's last object
  // closes.
  const std::vector<std::string> whole = {text, "xof 0303bin 0032" + BinaryBody(),
                                          Compressed("tzip", text.substr(16), 64),
                                          Compressed("bzip", BinaryBody(), 32768)};
  for (const std::string& file : whole) {
    ASSERT_TRUE(LoadBytes(device_.get(), file));
    const size_t complete = file == text ? text.rfind('}') + 1 : file.size();
    for (size_t cut = 0; cut < complete; ++cut) {
      SCOPED_TRACE(cut);
      ExpectCleanFailure(device_.get(), file.substr(0, cut));
    }
  }

  // Files: a missing one, a device, and one past DEMO_MAX_ENTRY_BYTES (read whole or unpacked).
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(testsupport::WriteText(dir + "/big.x", text));
  setenv("DEMO_MAX_ENTRY_BYTES", "200", 1);
  const std::pair<std::string, std::string> files[] = {
      {dir + "/missing.x", ""}, {"/dev/zero", "is not a regular file"}, {dir + "/big.x", "is larger than 200 bytes"}};
  for (const auto& [path, refusal] : files) {
    SCOPED_TRACE(path);
    ID3DXMesh* mesh = nullptr;
    testsupport::StderrCapture stderrCapture;
    EXPECT_EQ(D3DXLoadMeshFromX(path.c_str(), 0, device_.get(), nullptr, nullptr, nullptr, &mesh),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(stderrCapture.Take(), "");
    EXPECT_EQ(os::RefusalOf(path), refusal);
    EXPECT_EQ(mesh, nullptr);
  }
  ExpectCleanFailure(device_.get(), Compressed("tzip", text.substr(16), 64));
  unsetenv("DEMO_MAX_ENTRY_BYTES");
}

}  // namespace
