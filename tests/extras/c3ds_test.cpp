// The 3D Studio loader: models written by Assimp's exporter from meshes built here, read back with
// the same vertices, faces, texture coordinates and colours (and the same corners Assimp's own
// reader finds); files built chunk by chunk for the loader's rules, its messages and damaged
// files; buffers and drawing on the headless device.
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "extras/c3ds.h"
#include "platform/os/dialogs.h"
#include "tests/support/device_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

// ---- Files built chunk by chunk --------------------------------------------------------------

// A chunk: id, the bytes of its own data, then its sub-chunks; the length is filled in (or
// overridden, for damaged files).
struct Chunk {
  // Written as the first two header bytes, low byte first.
  uint16_t id;
  std::vector<uint8_t> data;
  std::vector<Chunk> children;
  // With the default of -1 the length is computed; any value from 0 up is written unchanged, so a
  // chunk can claim more or fewer bytes than it really has.
  int64_t claimedLength = -1;

  // Serialises depth first: its own data, then every child's complete bytes in order, all behind a
  // 6-byte header. For example, a chunk with 3 data bytes and no children comes out as 9 bytes
  // with length 9.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> body = data;
    for (const Chunk& c : children) {
      const std::vector<uint8_t> b = c.Bytes();
      body.insert(body.end(), b.begin(), b.end());
    }
    // The length counts the 6 header bytes as well as the body, so an empty chunk has length 6.
    const uint32_t length = claimedLength >= 0 ? uint32_t(claimedLength) : uint32_t(body.size() + 6);
    std::vector<uint8_t> out = {uint8_t(id), uint8_t(id >> 8)};
    // Writes the 32-bit length as four bytes, lowest first.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

// Builds a little-endian byte body; each method returns *this so calls chain, as in
// Bytes().Str(name).U16(0).b.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& U16(uint16_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
    return *this;
  }
  // Copies the float's bit pattern and writes it as two 16-bit halves, low half first, which gives
  // the same four bytes as writing the 32-bit pattern low byte first.
  Bytes& F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U16(uint16_t(v)), U16(uint16_t(v >> 16));
    return *this;
  }
  // Appends the characters followed by one zero byte as terminator.
  Bytes& Str(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return *this;
  }
};

// Builds a material with a name chunk and a colour chunk holding a three-byte colour, which the
// loader reads back as diffuse. A texture chunk holding the file name is added only when texture
// is non-empty.
Chunk Material(const std::string& name, uint8_t r, uint8_t g, uint8_t bl, const std::string& texture = "") {
  Chunk m{0xAFFF, {}, {{0xA000, Bytes().Str(name).b, {}}, {0xA020, {}, {{0x0011, {r, g, bl}, {}}}}}};
  if (!texture.empty()) m.children.push_back({0xA200, {}, {{0xA300, Bytes().Str(texture).b, {}}}});
  return m;
}

// A mesh object: positions, faces, optional uvs and a material chunk (inside the mesh chunk).
Chunk Object(const std::string& name, const std::vector<float>& xyz, const std::vector<uint16_t>& faces,
             const std::vector<float>& uv = {}, const std::string& material = "") {
  // The vertex chunk holds a 16-bit count and then three floats per vertex, and the uv chunk holds
  // a count and then two floats per entry. Counts are cast to 16 bits, so sizes above 65535 would
  // wrap.
  Bytes v, f, t;
  v.U16(uint16_t(xyz.size() / 3));
  for (float x : xyz) v.F32(x);
  f.U16(uint16_t(faces.size() / 3));
  for (size_t i = 0; i < faces.size(); ++i) {
    f.U16(faces[i]);
    // After every third index a zero word follows, so each face takes four 16-bit values (8
    // bytes).
    if (i % 3 == 2) f.U16(0);
  }
  // Vertices come first and faces second; the uv and material chunks, when present, are appended
  // after them inside the same mesh chunk.
  Chunk mesh{0x4100, {}, {{0x4110, v.b, {}}, {0x4120, f.b, {}}}};
  if (!uv.empty()) {
    t.U16(uint16_t(uv.size() / 2));
    for (float x : uv) t.F32(x);
    mesh.children.push_back({0x4140, t.b, {}});
  }
  // The material reference holds the name followed by a zero 16-bit value.
  if (!material.empty()) mesh.children.push_back({0x4130, Bytes().Str(material).U16(0).b, {}});
  // The object name is the object chunk's own data, and the mesh chunk is its only child.
  return {0x4000, Bytes().Str(name).b, {mesh}};
}

// Wraps the editor chunks in a primary chunk whose first child stores the version in four bytes.
// Only the low byte of version is kept.
std::vector<uint8_t> File(std::vector<Chunk> editor, uint32_t version = 3) {
  Chunk primary{0x4D4D, {}, {{0x0002, {uint8_t(version), 0, 0, 0}, {}}, {0x3D3D, {}, std::move(editor)}}};
  return primary.Bytes();
}

// A quad of two triangles (0, 1, 2) and (0, 2, 3) in the z = 0 plane.
const std::vector<float> kQuad = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
// Both triangles wind counter-clockwise seen from +z, and both contain the diagonal 0-2.
const std::vector<uint16_t> kQuadFaces = {0, 1, 2, 0, 2, 3};

// Every call overwrites the same model.3ds. The constructor takes flat before adjacency, the
// reverse of this helper's argument order.
std::unique_ptr<C3ds> Load(const std::vector<uint8_t>& bytes, bool adjacency = false, bool flat = false) {
  testsupport::WriteFile("model.3ds", bytes);
  return std::make_unique<C3ds>("model.3ds", 0, flat, adjacency);
}

// Messages are recorded instead of shown, and the record is cleared before each test, so Boxes()
// sees only this test's messages.
class C3dsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    os::SetHeadlessMessages(true);
    os::ClearShownBoxes();
  }
  // Returns each recorded message as "caption: text", in the order the messages were shown.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const os::ShownBox& b : os::ShownBoxes()) out.push_back(b.caption + ": " + b.text);
    return out;
  }
};

// Byte colours are divided by 255 and alpha is set to 1, so 51 gives 0.2. Two materials give two
// texture entries even though only one names a file. An object whose material name is unknown, or
// which has no material chunk, gets -1.
TEST_F(C3dsFileTest, ReadsMaterialsObjectsAndTheirLinks) {
  auto model = Load(File({Material("plain", 255, 0, 51), Material("wood", 0, 255, 0, "wood.bmp"),
                          Object("a", kQuad, kQuadFaces, {0, 0, 1, 0, 1, 1, 0, 1}, "wood"),
                          Object("b", kQuad, kQuadFaces, {}, "plain"), Object("c", kQuad, kQuadFaces, {}, "missing"),
                          Object("d", kQuad, kQuadFaces)}));
  EXPECT_EQ(model->failed, 0);
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(model->materials.size(), 2u);
  EXPECT_STREQ(model->materials[0].name, "plain");
  EXPECT_FLOAT_EQ(model->materials[0].diffuse[0], 1.0f);
  EXPECT_FLOAT_EQ(model->materials[0].diffuse[2], 0.2f);
  EXPECT_FLOAT_EQ(model->materials[0].diffuse[3], 1.0f);
  EXPECT_STREQ(model->materials[1].textureFile, "wood.bmp");
  EXPECT_EQ(model->materials[1].textureId, 1);
  EXPECT_EQ(model->textures.size(), 2u);
  ASSERT_EQ(model->objects.size(), 4u);
  const z3ds_Object& a = model->objects[0];
  EXPECT_STREQ(a.name, "a");
  EXPECT_EQ(a.vertexCount, 4);
  EXPECT_EQ(a.faceCount, 2);
  EXPECT_EQ(a.uvCount, 4);
  EXPECT_EQ(a.materialId, 1);
  EXPECT_TRUE(a.hasTexture);
  EXPECT_EQ(model->objects[1].materialId, 0);
  EXPECT_FALSE(model->objects[1].hasTexture);
  EXPECT_EQ(model->objects[2].materialId, -1);  // names a material the file does not have
  EXPECT_EQ(model->objects[3].materialId, -1);  // no material chunk
  // The quad faces +z seen from the cross product of its edges; every vertex normal is (0, 0, 1).
  for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(a.normals[v * 3 + 2], 1.0f);
}

// The boxes appear in the order of the three loads. A file that opens but is a newer version only
// warns and still loads.
TEST_F(C3dsFileTest, MessagesForMissingFilesWrongPrimaryChunkAndNewVersions) {
  C3ds missing("nothere.3ds", 0, false, false);
  EXPECT_EQ(missing.failed, 1);
  // A single chunk whose id differs from the primary id that File writes.
  auto wrong = Load(Chunk{0x4D4C, {}, {}}.Bytes());
  EXPECT_EQ(wrong->failed, 1);
  auto newer = Load(File({Object("a", kQuad, kQuadFaces)}, 4));
  EXPECT_EQ(newer->failed, 0);
  EXPECT_EQ(newer->objects.size(), 1u);  // loading goes on
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Error: Unable to find the file: nothere.3ds!",
                                                "Error: Unable to load PRIMARY chuck from file: model.3ds!",
                                                "Warning: This 3DS file is over version 3 so it may load incorrectly"}));
  // A default-constructed model counts as failed until something is read into it.
  EXPECT_EQ(C3ds().failed, 1);
}

// Colour sub-chunks can be floats or byte triples, and percentages can be integers or floats.
// Unknown chunks, both inside a material and at the editor level, are skipped by their length, and
// the object that follows still loads.
TEST_F(C3dsFileTest, ColourPercentagesAndUnknownChunks) {
  Chunk m = Material("m", 200, 100, 50);
  m.children.push_back({0xA030, {}, {{0x0010, Bytes().F32(0.5f).F32(1.0f).F32(0.0f).b, {}}}});  // float colour
  m.children.push_back({0xA041, {}, {{0x0030, Bytes().U16(50).b, {}}}});                         // specular x 0.5
  m.children.push_back({0xA084, {}, {{0x0031, Bytes().F32(10.0f).b, {}}}});                      // emissive = diffuse x 0.1
  m.children.push_back({0xA040, {}, {{0x0030, Bytes().U16(30).b, {}}}});
  m.children.push_back({0x1234, std::vector<uint8_t>(700, 0xEE), {}});  // skipped by its length
  auto model = Load(File({m, {0x7777, {1, 2, 3}, {}}, Object("a", kQuad, kQuadFaces)}));
  EXPECT_EQ(model->failed, 0);
  const z3ds_MaterialInfo& info = model->materials.at(0);
  // The float colour (0.5, 1, 0) scaled by 50 percent gives 0.25 and 0.5; alpha stays 1.
  EXPECT_FLOAT_EQ(info.specular[0], 0.25f);
  EXPECT_FLOAT_EQ(info.specular[1], 0.5f);
  EXPECT_FLOAT_EQ(info.specular[3], 1.0f);
  // The diffuse red is 200/255, about 0.784; 10 percent of it is about 0.0784.
  EXPECT_NEAR(info.emissive[0], 200 / 255.0f * 0.1f, 1e-6);
  // The integer percentage 30 is stored as 30, not scaled to 0.3.
  EXPECT_FLOAT_EQ(info.shininess, 30.0f);
  EXPECT_EQ(model->objects.size(), 1u);
}

TEST_F(C3dsFileTest, AdjacencyPlanesAndSilhouette) {
  // Two triangles sharing the edge 0-2, the second listing it the other way round.
  auto model = Load(File({Object("a", kQuad, kQuadFaces)}), true);
  // Edge k of a face runs from its corner k to corner (k+1) mod 3. Face 0 (0, 1, 2) has edges 0-1,
  // 1-2 and 2-0, and only 2-0 is shared.
  const z3ds_Object& o = model->objects.at(0);
  ASSERT_EQ(o.facePlanes.size(), 2u);
  EXPECT_EQ(o.facePlanes[0].neighbour[0], -1);
  EXPECT_EQ(o.facePlanes[0].neighbour[1], -1);
  EXPECT_EQ(o.facePlanes[0].neighbour[2], 1);  // edge 2-0
  EXPECT_EQ(o.facePlanes[1].neighbour[0], 0);  // edge 0-2
  EXPECT_FLOAT_EQ(o.facePlanes[0].normal[2], 1.0f);
  // The plane z = 0 has the normal (0, 0, 1) and passes through the origin, so its distance is 0.
  EXPECT_FLOAT_EQ(o.facePlanes[0].distance, 0.0f);

  // A light above lights both faces, so the silhouette is the four boundary edges. A light below
  // lights neither face, so no edge qualifies.
  const float above[3] = {0, 0, 5}, below[3] = {0, 0, -5};
  model->MarkLitFaces(above);
  model->FindSilhouette();
  EXPECT_EQ(o.silhouette.size(), 4u);  // the quad's outline, not the shared diagonal
  model->MarkLitFaces(below);
  model->FindSilhouette();
  EXPECT_TRUE(o.silhouette.empty());

  // The new y is the old z and the new z is the negated old y; the face planes are turned as well,
  // so the +z normal becomes +y.
  model->SwapYZ();
  EXPECT_FLOAT_EQ(o.vertices[1], 0.0f);   // (-1, -1, 0) -> (-1, 0, 1)
  EXPECT_FLOAT_EQ(o.vertices[2], 1.0f);
  EXPECT_FLOAT_EQ(o.facePlanes[0].normal[1], 1.0f);
}

// A 300-character name is cut to 254 characters in both the material and the object, so the cut
// names still match. Scale multiplies every coordinate, so -1 times 2.5 gives -2.5.
TEST_F(C3dsFileTest, ScaleAndLongNames) {
  const std::string longName(300, 'n');
  auto model = Load(File({Material(longName, 0, 0, 0), Object(longName, kQuad, kQuadFaces, {}, longName)}));
  EXPECT_EQ(std::strlen(model->materials.at(0).name), 254u);
  EXPECT_EQ(std::strlen(model->objects.at(0).name), 254u);
  EXPECT_EQ(model->objects[0].materialId, 0);  // both names cut the same way
  model->Scale(2.5f);
  EXPECT_FLOAT_EQ(model->objects[0].vertices[0], -2.5f);
}

// Damaged files keep what was read before the damage, mark the load failed and never read
// outside the file.
TEST_F(C3dsFileTest, DamagedFilesKeepWhatCameBefore) {
  // Each case builds its bytes and gives the number of objects expected to survive. The undamaged
  // object good always comes first.
  const Chunk good = Object("good", kQuad, kQuadFaces);
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    size_t objects;
  };
  const std::vector<Case> cases = {
      {"file cut in the second object",
       [&] {
         std::vector<uint8_t> b = File({good, Object("cut", kQuad, kQuadFaces)});
         // Removing the last 20 bytes cuts into the second object's face data. That object is
         // still listed.
         b.erase(b.end() - 20, b.end());
         return b;
       },
       2},
      {"chunk longer than its parent",
       [&] {
         Chunk bad = Object("bad", kQuad, kQuadFaces);
         // children[0] is the mesh chunk; its claimed length runs past the end of its parent
         // object.
         bad.children[0].claimedLength = 100000;
         return File({good, bad, Object("after", kQuad, kQuadFaces)});  // only the object's level ends
       },
       3},
      {"chunk length below its header", [&] { return File({good, Chunk{0x4000, {}, {}, 3}, good}); }, 1},
      {"vertex count beyond its chunk",
       [&] {
         Chunk bad = Object("bad", kQuad, kQuadFaces);
         // This is the low byte of the vertex chunk's count, so the count becomes 0x00FF, which is
         // 255, while only 4 vertices follow.
         bad.children[0].children[0].data[0] = 0xFF;
         return File({good, bad});
       },
       2},
      {"face naming a missing vertex", [&] { return File({good, Object("bad", kQuad, {0, 1, 2, 0, 2, 9})}); }, 2},
      {"file cut inside the primary header", [&] { return std::vector<uint8_t>{0x4D, 0x4D, 0x10}; }, 0},
      {"name without its terminator", [&] { return File({good, Chunk{0x4000, Bytes().U16(0x4141).b, {}}}); }, 2},
  };
  // Each case must mark the load as failed, keep the first object intact, and leave only faces
  // that index existing vertices.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = Load(c.bytes());
    EXPECT_EQ(model->failed, 1);
    ASSERT_EQ(model->objects.size(), c.objects);
    if (c.objects > 0) {
      EXPECT_EQ(model->objects[0].faceCount, 2);
      EXPECT_EQ(model->objects[0].vertexCount, 4);
    }
    for (const z3ds_Object& o : model->objects) {
      EXPECT_EQ(o.faces.size(), size_t(o.faceCount) * 3);
      for (uint16_t v : o.faces) EXPECT_LT(v, o.vertexCount);
    }
  }
}

// Every cut and every single damaged byte of a small model loads without reading outside the
// data, and every face names a vertex of its object.
TEST_F(C3dsFileTest, EveryCutAndDamagedByteLoadsSafely) {
  // Loads every prefix of the file, lengths 0 to size-1. Each byte is also replaced in turn by
  // 0x00, by 0xFF, and by itself with bit 4 flipped.
  const std::vector<uint8_t> file = File({Material("wood", 1, 2, 3, "wood.bmp"),
                                          Object("a", kQuad, kQuadFaces, {0, 0, 1, 0, 1, 1, 0, 1}, "wood"),
                                          Object("b", kQuad, kQuadFaces)});
  auto check = [](const std::vector<uint8_t>& bytes) {
    // withAdjacency is set before Read, so neighbour finding also runs on the damaged data. Read
    // takes the bytes from memory without writing a file.
    C3ds model;
    model.withAdjacency = true;
    model.Read(bytes, "m.3ds");
    for (const z3ds_Object& o : model.objects) {
      ASSERT_EQ(o.faces.size(), size_t(o.faceCount) * 3);
      ASSERT_EQ(o.vertices.size(), size_t(o.vertexCount) * 3);
      for (uint16_t v : o.faces) ASSERT_LT(v, o.vertexCount);
    }
  };
  // The cast to long allows the iterator arithmetic.
  for (size_t n = 0; n < file.size(); ++n) check(std::vector<uint8_t>(file.begin(), file.begin() + long(n)));
  for (size_t i = 0; i < file.size(); ++i) {
    for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(file[i] ^ 0x10)}) {
      std::vector<uint8_t> damaged = file;
      damaged[i] = value;
      check(damaged);
    }
  }
}

// ---- Against Assimp ------------------------------------------------------------------------

struct SourceMesh {
  // uvs use only x and y, and faces is a flat list of three indices per triangle.
  std::string name;
  std::vector<aiVector3D> positions;
  std::vector<aiVector3D> uvs;
  std::vector<unsigned> faces;
  unsigned material;
};

// An Assimp scene holding the meshes under its root node, with the given diffuse colours; the
// first material names a texture.
aiScene* BuildScene(const std::vector<SourceMesh>& meshes, const std::vector<aiColor3D>& colours) {
  // Allocates everything with new. aiScene's destructor releases the meshes, materials and root
  // node, which is why the caller holds the scene in a unique_ptr.
  auto* scene = new aiScene;
  scene->mRootNode = new aiNode("root");
  scene->mNumMaterials = unsigned(colours.size());
  scene->mMaterials = new aiMaterial*[colours.size()];
  for (size_t i = 0; i < colours.size(); ++i) {
    auto* m = scene->mMaterials[i] = new aiMaterial;
    aiString name("mat" + std::to_string(i));
    m->AddProperty(&name, AI_MATKEY_NAME);
    m->AddProperty(&colours[i], 1, AI_MATKEY_COLOR_DIFFUSE);
    // Only the first material names a texture, so only meshes using material 0 should end up with
    // hasTexture.
    if (i == 0) {
      aiString file("skin.bmp");
      m->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
  }
  scene->mNumMeshes = unsigned(meshes.size());
  scene->mMeshes = new aiMesh*[meshes.size()];
  // The root node lists every mesh by index, which makes them part of the scene the exporter
  // walks.
  scene->mRootNode->mNumMeshes = scene->mNumMeshes;
  scene->mRootNode->mMeshes = new unsigned[meshes.size()];
  for (size_t i = 0; i < meshes.size(); ++i) {
    const SourceMesh& src = meshes[i];
    auto* m = scene->mMeshes[i] = new aiMesh;
    scene->mRootNode->mMeshes[i] = unsigned(i);
    m->mName = src.name;
    m->mMaterialIndex = src.material;
    m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    m->mNumVertices = unsigned(src.positions.size());
    m->mVertices = new aiVector3D[m->mNumVertices];
    std::copy(src.positions.begin(), src.positions.end(), m->mVertices);
    if (!src.uvs.empty()) {
      m->mTextureCoords[0] = new aiVector3D[m->mNumVertices];
      std::copy(src.uvs.begin(), src.uvs.end(), m->mTextureCoords[0]);
      m->mNumUVComponents[0] = 2;
    }
    m->mNumFaces = unsigned(src.faces.size() / 3);
    m->mFaces = new aiFace[m->mNumFaces];
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
      m->mFaces[f].mNumIndices = 3;
      m->mFaces[f].mIndices = new unsigned[3]{src.faces[f * 3], src.faces[f * 3 + 1], src.faces[f * 3 + 2]};
    }
  }
  return scene;
}

// A grid of n x n quads with a bump, so every vertex differs.
SourceMesh Grid(const std::string& name, int n, float z, unsigned material) {
  // Builds (n+1)² vertices with a bump z + 0.1·x·y and uvs (x/n, y/n). For n = 3, cell (0, 0) has
  // the corners a = 0, b = 1, c = 5 and d = 4, split into (0, 1, 5) and (0, 5, 4).
  SourceMesh m{name, {}, {}, {}, material};
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      m.positions.emplace_back(float(x), float(y), z + 0.1f * float(x * y));
      m.uvs.emplace_back(float(x) / n, float(y) / n, 0.0f);
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const unsigned a = unsigned(y * (n + 1) + x), b = a + 1, c = a + unsigned(n) + 2, d = a + unsigned(n) + 1;
      for (unsigned i : {a, b, c, a, c, d}) m.faces.push_back(i);
    }
  return m;
}

// Builds two grids, exports them with Assimp and loads the file with C3ds. Counts, positions, uvs,
// face indices, materials, colours and texture flags must come back as built.
TEST_F(C3dsFileTest, ModelsExportedByAssimpLoadAsBuilt) {
  const std::vector<SourceMesh> meshes = {Grid("floor", 6, 0.0f, 0), Grid("wall", 3, 5.0f, 1)};
  const std::vector<aiColor3D> colours = {{1.0f, 0.5f, 0.25f}, {0.2f, 0.4f, 0.6f}};
  std::unique_ptr<aiScene> scene(BuildScene(meshes, colours));
  Assimp::Exporter exporter;
  ASSERT_EQ(exporter.Export(scene.get(), "3ds", "exported.3ds"), AI_SUCCESS) << exporter.GetErrorString();

  C3ds model("exported.3ds", 0, false, false);
  EXPECT_EQ(model.failed, 0);
  ASSERT_EQ(model.objects.size(), meshes.size());
  ASSERT_EQ(model.materials.size(), colours.size());
  for (size_t i = 0; i < meshes.size(); ++i) {
    SCOPED_TRACE(meshes[i].name);
    const SourceMesh& src = meshes[i];
    const z3ds_Object& o = model.objects[i];
    // Equal counts mean no vertex was merged or split on the way through the file.
    ASSERT_EQ(size_t(o.vertexCount), src.positions.size());
    ASSERT_EQ(size_t(o.faceCount) * 3, src.faces.size());
    ASSERT_EQ(size_t(o.uvCount), src.uvs.size());
    for (size_t v = 0; v < src.positions.size(); ++v) {
      EXPECT_FLOAT_EQ(o.vertices[v * 3], src.positions[v].x);
      EXPECT_FLOAT_EQ(o.vertices[v * 3 + 1], src.positions[v].y);
      EXPECT_FLOAT_EQ(o.vertices[v * 3 + 2], src.positions[v].z);
      EXPECT_FLOAT_EQ(o.uvs[v * 2], src.uvs[v].x);
      EXPECT_FLOAT_EQ(o.uvs[v * 2 + 1], src.uvs[v].y);
    }
    for (size_t f = 0; f < src.faces.size(); ++f) EXPECT_EQ(o.faces[f], src.faces[f]);
    ASSERT_EQ(o.materialId, int32_t(src.material));
    const z3ds_MaterialInfo& m = model.materials[src.material];
    EXPECT_NEAR(m.diffuse[0], colours[src.material].r, 1e-6);
    EXPECT_NEAR(m.diffuse[1], colours[src.material].g, 1e-6);
    EXPECT_NEAR(m.diffuse[2], colours[src.material].b, 1e-6);
    EXPECT_EQ(o.hasTexture, src.material == 0);
  }
  EXPECT_STREQ(model.materials[0].textureFile, "skin.bmp");

  // Assimp's reader of the same file finds the same face corners, positions and coordinates.
  Assimp::Importer importer;
  // Flags of 0 mean no post-processing steps run.
  const aiScene* read = importer.ReadFile("exported.3ds", 0);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->mNumMeshes, meshes.size());
  // Compared corner by corner through each face rather than by vertex index, so the two readers
  // may number their vertices differently.
  for (size_t i = 0; i < meshes.size(); ++i) {
    const aiMesh* m = read->mMeshes[i];
    const z3ds_Object& o = model.objects[i];
    ASSERT_EQ(m->mNumFaces, unsigned(o.faceCount));
    for (unsigned f = 0; f < m->mNumFaces; ++f)
      for (int k = 0; k < 3; ++k) {
        const unsigned ai = m->mFaces[f].mIndices[k];
        const size_t ours = o.faces[f * 3 + k];
        EXPECT_FLOAT_EQ(m->mVertices[ai].x, o.vertices[ours * 3]);
        EXPECT_FLOAT_EQ(m->mVertices[ai].z, o.vertices[ours * 3 + 2]);
        EXPECT_FLOAT_EQ(m->mTextureCoords[0][ai].y, o.uvs[ours * 2 + 1]);
      }
  }
}

// ---- Buffers and drawing ---------------------------------------------------------------------

class C3dsDrawTest : public d3dtest::DeviceTest {
 protected:
  // The device is set up first, then messages are recorded headlessly and the record is cleared.
  void SetUp() override {
    d3dtest::DeviceTest::SetUp();
    os::SetHeadlessMessages(true);
    os::ClearShownBoxes();
  }
};

// A 24-bit BMP of one colour.
std::vector<uint8_t> Bmp(int size, uint32_t rgb) { return fixtures::Bmp24(size, size, fixtures::Solid(size, size, rgb)); }

// The texture is found in the model's own folder. The quad's v is stored as 1 - v, and drawing
// puts the texture colour in the left half only.
TEST_F(C3dsDrawTest, BuffersFlipVAndDrawTheTextureFoundNextToTheModel) {
  testsupport::WriteFile("models/wood.bmp", Bmp(8, 0x20C040));
  // The left half of the screen: a textured quad in clip space (identity transforms).
  const std::vector<float> left = {-1, -1, 0.5f, 0, -1, 0.5f, 0, 1, 0.5f, -1, 1, 0.5f};
  testsupport::WriteFile("models/m.3ds", File({Material("wood", 255, 255, 255, "wood.bmp"),
                                               Object("q", left, {0, 3, 2, 0, 2, 1}, {0.25f, 0.25f, 0, 0, 0, 0, 0, 0},
                                                      "wood")}));
  // The quad lies in clip space at depth 0.5, so with identity transforms it covers the left half
  // of the screen.
  C3ds model("models/m.3ds", 0, false, false);
  EXPECT_EQ(model.failed, 0);
  ASSERT_EQ(model.CreateBuffers(device_.get()), 1);
  EXPECT_TRUE(os::ShownBoxes().empty());
  ASSERT_EQ(model.buffers.size(), 1u);
  // After CreateBuffers there is one buffer per object and the CPU vertex array is emptied.
  EXPECT_TRUE(model.objects[0].vertices.empty());  // the CPU arrays are freed
  ASSERT_NE(model.textures[0]->Get(), nullptr);

  // Corner 0 of face 0 is vertex 0 with uv (0.25, 0.25), stored as (0.25, 0.75).
  BYTE* data = nullptr;
  // Offset and size 0 lock the whole buffer. Each corner takes 8 floats: position, normal and uv,
  // so floats 6 and 7 are the uv.
  ASSERT_EQ(model.buffers[0].vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  float first[8];
  std::memcpy(first, data, sizeof first);
  model.buffers[0].vertexBuffer->Unlock();
  EXPECT_FLOAT_EQ(first[6], 0.25f);
  EXPECT_FLOAT_EQ(first[7], 0.75f);

  // With lighting off and no culling, the pixels show the texture colour regardless of normals or
  // winding.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  device_->BeginScene();
  model.Draw(1, true, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device_.get());
  device_->EndScene();
  const auto frame = Frame();
  EXPECT_TRUE(d3dtest::Near(At(frame, 16, 32), 0xFF20C040u, 4));
  EXPECT_TRUE(d3dtest::Near(At(frame, 48, 32), 0xFF000000u, 4));
  DWORD op = 0;
  device_->GetTextureStageState(0, D3DTSS_COLOROP, &op);
  // After a textured draw, Draw leaves stage 0's colour operation disabled.
  EXPECT_EQ(op, DWORD(D3DTOP_DISABLE));
}

// A texture that cannot be found is reported once, with its file name as the text, and marks the
// load as failed. CreateBuffers still returns 1 and the texture slot stays null.
TEST_F(C3dsDrawTest, MissingTextureIsReportedAndTheModelStillDraws) {
  testsupport::WriteFile("m.3ds", File({Material("wood", 255, 255, 255, "nothere.bmp"),
                                        Object("q", kQuad, kQuadFaces, {0, 0, 1, 0, 1, 1, 0, 1}, "wood")}));
  C3ds model("m.3ds", 0, false, false);
  EXPECT_EQ(model.CreateBuffers(device_.get()), 1);
  EXPECT_EQ(model.failed, 1);
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].caption, "Nenájdený súbor");
  EXPECT_EQ(os::ShownBoxes()[0].text, "nothere.bmp");
  EXPECT_EQ(model.textures[0]->Get(), nullptr);
}

// 42100 faces go in three calls (21000, 21000, 100); an object without a material changes no
// material or texture state.
TEST_F(C3dsDrawTest, LargeMeshesDrawInBatchesWithoutMaterialStateChanges) {
  // Every face reuses the same three vertices, which all sit at one point, so the test counts
  // calls and primitives without drawing anything visible.
  const int faces = 2 * C3ds::kBatchTriangles + 100;
  std::vector<float> xyz = {0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0.5f};
  std::vector<uint16_t> list;
  for (int f = 0; f < faces; ++f) list.insert(list.end(), {0, 1, 2});
  testsupport::WriteFile("big.3ds", File({Object("big", xyz, list)}));
  C3ds model("big.3ds", 0, false, false);
  ASSERT_EQ(model.objects.at(0).faceCount, faces);
  ASSERT_EQ(model.CreateBuffers(device_.get()), 1);

  // Setting ADD beforehand shows whether Draw touches the texture stage for an object without a
  // material.
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
  // Counters are read before drawing, so the differences count only this Draw.
  const uint64_t calls = device_->Counters().drawCalls, prims = device_->Counters().primitives;
  device_->BeginScene();
  model.Draw(1, false, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, device_.get());
  device_->EndScene();
  EXPECT_EQ(device_->Counters().drawCalls - calls, 3u);
  EXPECT_EQ(device_->Counters().primitives - prims, uint64_t(faces));
  DWORD op = 0;
  device_->GetTextureStageState(0, D3DTSS_COLOROP, &op);
  EXPECT_EQ(op, DWORD(D3DTOP_ADD));
}

// Faces (0, 4, 1) and (1, 4, 2) slope opposite ways across the ridge along x, so their normals' x
// components have opposite signs.
TEST_F(C3dsDrawTest, FlatNormalsGiveEachCornerItsFaceNormal) {
  // A tent: two faces meeting at a ridge, with different normals at the shared vertices.
  const std::vector<float> tent = {0, 0, 0, 1, 0, 1, 2, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 0};
  testsupport::WriteFile("tent.3ds", File({Object("t", tent, {0, 4, 1, 1, 4, 2})}));
  C3ds model("tent.3ds", 0, true, false);
  // With flat normals there is one normal per face: 2 faces × 3 floats.
  ASSERT_EQ(model.objects.at(0).normals.size(), 6u);  // one per face
  ASSERT_EQ(model.CreateBuffers(device_.get()), 1);
  BYTE* data = nullptr;
  ASSERT_EQ(model.buffers[0].vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
  // Two faces give 6 corners of 8 floats each; the normal is floats 3 to 5 of a corner.
  std::vector<float> v(6 * 8);
  std::memcpy(v.data(), data, v.size() * 4);
  model.buffers[0].vertexBuffer->Unlock();
  // Corner 2 of face 0 and corner 0 of face 1 are both vertex 1, with their own face's normal.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[2 * 8 + 3 + i], v[0 * 8 + 3 + i]);
  EXPECT_NE(v[2 * 8 + 3], v[3 * 8 + 3]);
  // The normal of the first corner has unit length.
  EXPECT_NEAR(std::hypot(v[3], v[4], v[5]), 1.0f, 1e-5);
}

}  // namespace
