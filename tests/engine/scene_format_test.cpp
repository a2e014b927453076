// Scene files: the reader against a file laid out by hand, writer -> reader round trips, and the
// defined results for damaged files (wrong signature or marker, unknown objects, counts larger
// than the file, long strings, truncation at every length, deep trees).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/scene_format.h"
#include "tests/support/test_support.h"
#include "tools/content/scene_writer.h"

namespace {

// The five parameters get distinct non-zero values, so each field can be told apart when read
// back.
ZQX_VectorKey VKey(float time, float x, float y, float z) {
  ZQX_VectorKey k;
  k.time = time;
  k.value = ZQX_CVector(x, y, z);
  k.T = 0.25f, k.B = -0.5f, k.C = 0.75f, k.E2 = 0.1f, k.E1 = 0.2f;
  return k;
}

// Same idea as VKey, with the axis fixed at +y.
ZQX_QuaternionKey QKey(float time, float angle) {
  ZQX_QuaternionKey k;
  k.time = time;
  k.axis = ZQX_CVector(0, 1, 0);
  k.angle = angle;
  k.T = 0.1f, k.B = 0.2f, k.C = 0.3f, k.E2 = 0.4f, k.E1 = 0.5f;
  return k;
}

ZQX_ValueKey Value(float time, float value) {
  ZQX_ValueKey k;
  k.time = time;
  k.value = value;
  return k;
}

// Each node carries two position keys, one quaternion rotation key and one scale key; the tree
// links are left to the caller.
ZQX_KeyframerDesc NodeDesc(uint32_t kind, const std::string& name, const std::string& object) {
  ZQX_KeyframerDesc n;
  n.kind = kind;
  n.name = name;
  n.object = object;
  n.position = {VKey(0, 1, 2, 3), VKey(10, 4, 5, 6)};
  n.quaternionRotation = {QKey(0, 0.5f)};
  n.scale = {VKey(0, 1, 1, 1)};
  return n;
}

// fov and roll default to 0 for object types that do not use them.
ZQX_ObjectDesc Obj(const std::string& name, uint32_t type, ZQX_CVector position = {}, float fov = 0, float roll = 0) {
  ZQX_ObjectDesc o;
  o.name = name;
  o.type = type;
  o.position = position;
  o.fov = fov;
  o.roll = roll;
  return o;
}

// A scene that uses every kind of record and every optional item.
ZQX_SceneDesc FullScene() {
  ZQX_SceneDesc s;
  // Frame 0 holds two flares, one at a negative x; frame 1 holds none, so an empty flare list is
  // also written and read.
  s.flareFrames = {{0, {{400, 300, 100.0f, 7}, {-5, 12, 50.0f, 0}}}, {1, {}}};
  s.frameCount = 300;
  // Only stone has 0x001, so only its second texture name is stored; wood's empty texture2 is left
  // out of the file.
  s.materials = {
      {"stone", 0x001 | 0x100, 0.5f, 1, 0.5f, 0.25f, "stone.bmp", "env.jpg"},
      {"flat", 0x041, 1.0f, 1, 0, 0, "", ""},  // untextured: no names in the file
      {"wood", 0x004, 0.75f, 1, 1, 1, "wood.jpg", ""},
  };
  ZQX_ObjectDesc camera = Obj("cam", ZQX_OBJECT_CAMERA, ZQX_CVector(0, 0, -10), 45.0f);
  ZQX_ObjectDesc viewer = Obj("eye", ZQX_OBJECT_VIEWER, ZQX_CVector(1, 2, 3), 60.0f, 15.0f);
  // The target refers to its viewer by name.
  ZQX_ObjectDesc target = Obj("eye.target", ZQX_OBJECT_TARGET, ZQX_CVector(4, 5, 6));
  target.viewer = "eye";
  ZQX_ObjectDesc light = Obj("lamp", ZQX_OBJECT_LIGHT, ZQX_CVector(7, 8, 9));
  ZQX_ObjectDesc mesh = Obj("box", ZQX_OBJECT_SEGMENTED_MESH);
  mesh.mesh.primitiveCount = 2;
  mesh.mesh.hidden = 1;
  mesh.mesh.pivot = ZQX_CVector(0.5f, 0.5f, 0.5f);
  mesh.mesh.morphable = 1;
  mesh.mesh.vertices = {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{1, 0, 0}, {0, 0, 1}, 1, 0}, {{0, 1, 0}, {0, 0, 1}, 0, 1}};
  mesh.mesh.indices = {0, 1, 2, 2, 1, 0};
  mesh.mesh.segments = {{"stone", 0, 1}, {"wood", 3, 1}};
  ZQX_ObjectDesc skin = Obj("body", ZQX_OBJECT_SKIN);
  skin.mesh.primitiveCount = 1;
  skin.mesh.boneCount = 2;
  // The weights 0.5, 0.25 and 0.125 differ so their order can be checked in the device layout; u
  // is 0.5 and v is 0.75.
  skin.mesh.skinVertices = {{{1, 2, 3}, {0, 1, 0}, {0.5f, 0.25f, 0.125f}, 0x00020100u, 0.5f, 0.75f}};
  skin.mesh.indices = {0, 0, 0};
  skin.mesh.segments = {{"flat", 0, 1}};
  // The tests below use these positions: objects[4] is the mesh and objects[5] is the skin.
  s.objects = {camera, viewer, target, light, mesh, skin};

  // root (plain) -> child box (morph, visibility) -> its sibling eye (Euler, roll, fov);
  // root's sibling cam (fov) -> its sibling bone -> its sibling free node.
  ZQX_KeyframerDesc root = NodeDesc(ZQX_NODE_PLAIN, "root", "");
  ZQX_KeyframerDesc box = NodeDesc(ZQX_NODE_MESH, "box-node", "box");
  box.flags = ZQX_NODE_MORPH | ZQX_NODE_VISIBILITY;
  box.morph = {{"box", 0, 0, 0}, {"body", 10, 0.5f, 0.5f}};
  box.visibility = {{0, 0, 0, 0}, {10, 1, 0, 0}, {20, 0, 0, 0}};
  ZQX_KeyframerDesc eye = NodeDesc(ZQX_NODE_VIEWER, "eye-node", "eye");
  eye.flags = ZQX_NODE_EULER | ZQX_NODE_ROLL | ZQX_NODE_FOV;
  eye.quaternionRotation.clear();
  eye.eulerRotation = {VKey(0, 0.1f, 0.2f, 0.3f)};
  eye.roll = {Value(0, 5), Value(10, 15)};
  eye.fov = {Value(0, 60)};
  ZQX_KeyframerDesc cam = NodeDesc(ZQX_NODE_CAMERA, "cam-node", "cam");
  cam.flags = ZQX_NODE_FOV;
  cam.fov = {Value(0, 45), Value(100, 30)};
  ZQX_KeyframerDesc bone = NodeDesc(ZQX_NODE_BONE, "bone-node", "body");
  // The matrix is filled with 1 to 16 row by row, so boneMatrix(4, 4) reading 16 shows that
  // element order survives a round trip.
  bone.boneIndex = 2;
  for (int i = 0; i < 16; ++i) bone.boneMatrix.m[i / 4][i % 4] = static_cast<float>(i + 1);
  ZQX_KeyframerDesc free_node = NodeDesc(ZQX_NODE_FREE, "free", "nothing");
  // child and sibling are indices into s.keyframers. The writer emits a node's child before its
  // sibling, which gives the order checked later.
  root.child = 1;  // box
  box.sibling = 2;  // eye
  root.sibling = 3;  // cam
  cam.sibling = 4;   // bone
  bone.sibling = 5;  // free
  s.keyframers = {root, box, eye, cam, bone, free_node};
  return s;
}

// A signature, then sections each opened by a marker (0x1010, 0x2020, 0x3030), all written field
// by field with the byte writer.
TEST(EngineSceneFile, ReadsAFileLaidOutByHand) {
  ZQX_ByteWriter w;
  w.Str("TROVA");
  w.U32(1);  // flare frames
  // One frame: frame number 77, a flare count of 1, then x -3, y 4, size 2.5 and spare 9.
  w.U32(77), w.U32(1), w.I32(-3), w.I32(4), w.F32(2.5f), w.U32(9);
  w.U32(250);  // frame count
  w.U32(0x1010);
  w.U32(1);
  // Flag 0x001 is set, so both texture names follow the colour.
  w.Str("m"), w.U32(0x001), w.F32(0.5f), w.F32(0.1f), w.F32(0.2f), w.F32(0.3f), w.Str("a.bmp"), w.Str("b.tga");
  w.U32(0x2020);
  w.U32(2);
  w.Str("c"), w.U32(0xFF01), w.F32(1), w.F32(2), w.F32(3), w.F32(40);
  w.Str("l"), w.U32(0xFF03), w.F32(4), w.F32(5), w.F32(6);
  w.U32(0x3030);
  // Record 1: camera node with a child and a sibling, one position key, one quaternion key,
  // no scale keys, a field-of-view envelope.
  w.U32(0xEE05), w.U32(0x01 | 0x02 | 0x20), w.Str("n1"), w.Str("c");
  // Key layout traced from the checks below: value x, y, z first, then time 5, then T, B, C, E2
  // and E1 (0.1 to 0.6).
  w.U32(1), w.F32(1), w.F32(2), w.F32(3), w.F32(5), w.F32(0.1f), w.F32(0.2f), w.F32(0.3f), w.F32(0.4f), w.F32(0.6f);
  // The quaternion key puts the axis (0, 0, 1) and angle -1.5 before time 5 and the same five
  // parameters.
  w.U32(1), w.F32(0), w.F32(0), w.F32(1), w.F32(-1.5f), w.F32(5), w.F32(0.1f), w.F32(0.2f), w.F32(0.3f), w.F32(0.4f),
      w.F32(0.6f);
  // A scale key count of 0, so n1.scale comes back empty.
  w.U32(0);
  // One field-of-view key: value 50 first, then six more floats.
  w.U32(1), w.F32(50), w.F32(5), w.F32(0), w.F32(0), w.F32(0), w.F32(0), w.F32(0);
  // Record 2 (the child, read before the sibling): plain node, Euler, no keys.
  w.U32(0xEE03), w.U32(0x04), w.Str("n2"), w.Str("l"), w.U32(0), w.U32(0), w.U32(0);
  // Record 3 (the sibling): unknown kind, read as a plain node.
  w.U32(0x1234), w.U32(0), w.Str("n3"), w.Str(""), w.U32(0), w.U32(0), w.U32(0);

  const ZQX_SceneDesc s = ZQX_ReadScene(w.Bytes());
  ASSERT_EQ(s.result, ZQX_SceneRead::kComplete);
  ASSERT_EQ(s.flareFrames.size(), 1u);
  EXPECT_EQ(s.flareFrames[0].frame, 77u);
  EXPECT_EQ(s.flareFrames[0].flares[0].x, -3);
  EXPECT_EQ(s.flareFrames[0].flares[0].size, 2.5f);
  EXPECT_EQ(s.flareFrames[0].flares[0].spare, 9u);
  EXPECT_EQ(s.frameCount, 250u);
  ASSERT_EQ(s.materials.size(), 1u);
  EXPECT_EQ(s.materials[0].texture, "a.bmp");
  EXPECT_EQ(s.materials[0].texture2, "b.tga");
  EXPECT_EQ(s.materials[0].blue, 0.3f);
  ASSERT_EQ(s.objects.size(), 2u);
  EXPECT_EQ(s.objects[0].fov, 40.0f);
  EXPECT_EQ(s.objects[1].position.z, 6.0f);
  ASSERT_EQ(s.keyframers.size(), 3u);
  const ZQX_KeyframerDesc& n1 = s.keyframers[0];
  EXPECT_EQ(n1.position[0].value.z, 3.0f);
  EXPECT_EQ(n1.position[0].time, 5.0f);
  EXPECT_EQ(n1.position[0].T, 0.1f);
  EXPECT_EQ(n1.position[0].C, 0.3f);
  EXPECT_EQ(n1.position[0].E2, 0.4f);
  EXPECT_EQ(n1.position[0].E1, 0.6f);
  EXPECT_EQ(n1.quaternionRotation[0].angle, -1.5f);
  EXPECT_EQ(n1.quaternionRotation[0].time, 5.0f);
  EXPECT_EQ(n1.quaternionRotation[0].E1, 0.6f);
  EXPECT_TRUE(n1.scale.empty());
  ASSERT_EQ(n1.fov.size(), 1u);
  EXPECT_EQ(n1.fov[0].value, 50.0f);
  // child 1 and sibling 2 are positions in the list, given by read order: the child record comes
  // before the sibling record.
  EXPECT_EQ(n1.child, 1);
  EXPECT_EQ(n1.sibling, 2);
  EXPECT_EQ(s.keyframers[1].name, "n2");
  EXPECT_EQ(s.keyframers[2].name, "n3");
  EXPECT_EQ(s.keyframers[2].kind, 0x1234u);
  // Written back, the descriptions give the same bytes.
  EXPECT_EQ(ZQX_WriteScene(s), w.Bytes());
}

// Writing the read-back description must give the same bytes, so every field the writer emits has
// to survive the reader.
TEST(EngineSceneFile, WriterAndReaderRoundTrip) {
  const ZQX_SceneDesc full = FullScene();
  const std::vector<uint8_t> bytes = ZQX_WriteScene(full);
  const ZQX_SceneDesc s = ZQX_ReadScene(bytes);
  ASSERT_EQ(s.result, ZQX_SceneRead::kComplete);
  EXPECT_EQ(ZQX_WriteScene(s), bytes);
  // Spot checks on what the bytes alone would not show.
  ASSERT_EQ(s.materials.size(), 3u);
  EXPECT_EQ(s.materials[1].texture, "");
  EXPECT_EQ(s.materials[0].texture2, "env.jpg");
  EXPECT_EQ(s.materials[2].texture2, "");  // no second name stored without 0x001
  ASSERT_EQ(s.objects.size(), 6u);
  EXPECT_EQ(s.objects[2].viewer, "eye");
  EXPECT_EQ(s.objects[1].roll, 15.0f);
  EXPECT_EQ(s.objects[4].mesh.vertices.size(), 3u);
  EXPECT_EQ(s.objects[4].mesh.vertices[2].v, 1.0f);
  EXPECT_EQ(s.objects[4].mesh.segments[1].material, "wood");
  EXPECT_EQ(s.objects[4].mesh.morphable, 1u);
  EXPECT_EQ(s.objects[5].mesh.skinVertices[0].matrixIndices, 0x00020100u);
  EXPECT_EQ(s.objects[5].mesh.skinVertices[0].weight[2], 0.125f);
  EXPECT_EQ(s.objects[5].mesh.boneCount, 2u);
  ASSERT_EQ(s.keyframers.size(), 6u);
  // Depth-first order: root, its child box, box's sibling eye, then root's sibling cam ...
  const char* order[] = {"root", "box-node", "eye-node", "cam-node", "bone-node", "free"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.keyframers[i].name, order[i]);
  EXPECT_EQ(s.keyframers[0].child, 1);
  EXPECT_EQ(s.keyframers[0].sibling, 3);
  EXPECT_EQ(s.keyframers[1].sibling, 2);
  EXPECT_EQ(s.keyframers[1].morph[1].mesh, "body");
  EXPECT_EQ(s.keyframers[1].visibility[1].datum, 1u);
  EXPECT_EQ(s.keyframers[2].eulerRotation[0].value.z, 0.3f);
  EXPECT_EQ(s.keyframers[2].roll[1].value, 15.0f);
  EXPECT_EQ(s.keyframers[4].boneMatrix(4, 4), 16.0f);

  // Through a file, found without regard to case by the platform's resolver.
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(ZQX_WriteSceneFile(dir + "/Scene.TRV", full));
  EXPECT_EQ(ZQX_ReadSceneFile(dir + "/scene.trv").result, ZQX_SceneRead::kComplete);
  // A missing file reports kCannotOpen, which is distinct from a truncated one.
  EXPECT_EQ(ZQX_ReadSceneFile(dir + "/missing.trv").result, ZQX_SceneRead::kCannotOpen);
}

// The corners are the per-axis minimum and maximum over the vertices: (0,0,0), (1,0,0) and (0,1,0)
// give lo (0,0,0) and hi (1,1,0).
TEST(EngineSceneFile, MeshBoundsAndDeviceSkinLayout) {
  const ZQX_SceneDesc full = FullScene();
  ZQX_CVector lo, hi;
  ZQX_MeshBounds(full.objects[4].mesh, lo, hi);
  EXPECT_EQ(lo.x, 0.0f);
  EXPECT_EQ(hi.x, 1.0f);
  EXPECT_EQ(hi.y, 1.0f);
  EXPECT_EQ(hi.z, 0.0f);
  ZQX_MeshDesc one;
  one.vertices = {{{-2, 5, 7}, {}, 0, 0}};
  ZQX_MeshBounds(one, lo, hi);  // a single vertex sets both corners
  EXPECT_EQ(lo.y, 5.0f);
  EXPECT_EQ(hi.x, -2.0f);

  // The device vertex is read as 12 four-byte slots: position 0 to 2, weights 3 to 5, packed
  // indices 6, normal 7 to 9, u 10, v 11.
  const ZQX_SkinVertex d = ZQX_ToDeviceSkinVertex(full.objects[5].mesh.skinVertices[0]);
  float bytes[12];
  std::memcpy(bytes, &d, sizeof bytes);
  // position, weights, indices, normal, u, v
  EXPECT_EQ(bytes[0], 1.0f);
  EXPECT_EQ(bytes[3], 0.5f);
  EXPECT_EQ(bytes[5], 0.125f);
  uint32_t indices;
  // The indices are copied out as raw bits, because they are an integer stored in a float-sized
  // slot.
  std::memcpy(&indices, &bytes[6], 4);
  EXPECT_EQ(indices, 0x00020100u);
  EXPECT_EQ(bytes[8], 1.0f);  // normal (0, 1, 0)
  EXPECT_EQ(bytes[11], 0.75f);
}

// A spoiled signature stops reading before anything else, even the flare frames that come right
// after it.
TEST(EngineSceneFile, WrongSignatureOrMarkerKeepsWhatWasRead) {
  ZQX_SceneDesc full = FullScene();
  std::vector<uint8_t> bytes = ZQX_WriteScene(full);
  bytes[0] = 'X';
  const ZQX_SceneDesc bad = ZQX_ReadScene(bytes);
  EXPECT_EQ(bad.result, ZQX_SceneRead::kBadSignature);
  EXPECT_TRUE(bad.materials.empty());
  EXPECT_TRUE(bad.flareFrames.empty());

  // The objects marker spoiled: materials stay, nothing after them is read.
  bytes = ZQX_WriteScene(full);
  // The same scene written without objects or keyframers ends just where they would begin, so its
  // length locates the objects marker in the full file.
  full.objects.clear();
  full.keyframers.clear();
  const size_t marker = ZQX_WriteScene(full).size() - 12;  // before the objects count and the last marker
  // The marker's first byte is 0x20, the low byte of 0x2020; changing it to 0x21 spoils only that
  // marker.
  ASSERT_EQ(bytes[marker], 0x20);
  bytes[marker] = 0x21;
  const ZQX_SceneDesc s = ZQX_ReadScene(bytes);
  EXPECT_EQ(s.result, ZQX_SceneRead::kBadMarker);
  EXPECT_EQ(s.materials.size(), 3u);
  EXPECT_TRUE(s.objects.empty());
  EXPECT_TRUE(s.keyframers.empty());
}

// Each prefix shorter than the file must report kTruncated, keep only whole records in file order,
// and never keep less than a shorter prefix did.
TEST(EngineSceneFile, EveryTruncationEndsSafelyKeepingWholeRecords) {
  const ZQX_SceneDesc full = FullScene();
  const std::vector<uint8_t> bytes = ZQX_WriteScene(full);
  size_t last_materials = 0, last_objects = 0, last_nodes = 0;
  for (size_t length = 0; length < bytes.size(); ++length) {
    // A copy of exactly that length, so reading past it is caught by the sanitizers too.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
    const ZQX_SceneDesc s = ZQX_ReadScene(cut);
    ASSERT_EQ(s.result, ZQX_SceneRead::kTruncated) << length;
    ASSERT_LE(s.materials.size(), full.materials.size());
    ASSERT_LE(s.objects.size(), full.objects.size());
    ASSERT_LE(s.keyframers.size(), full.keyframers.size());
    // What is kept is what the file holds, and more of the file never keeps less.
    for (size_t i = 0; i < s.materials.size(); ++i) ASSERT_EQ(s.materials[i].name, full.materials[i].name);
    for (size_t i = 0; i < s.objects.size(); ++i) ASSERT_EQ(s.objects[i].name, full.objects[i].name);
    for (size_t i = 0; i < s.keyframers.size(); ++i) ASSERT_EQ(s.keyframers[i].name, full.keyframers[i].name);
    for (const ZQX_KeyframerDesc& n : s.keyframers) {
      // A kept node may not link beyond what was kept, so a partly read tree never points past its
      // end.
      ASSERT_LT(n.child, static_cast<int32_t>(s.keyframers.size()));
      ASSERT_LT(n.sibling, static_cast<int32_t>(s.keyframers.size()));
    }
    ASSERT_GE(s.materials.size(), last_materials);
    ASSERT_GE(s.objects.size(), last_objects);
    ASSERT_GE(s.keyframers.size(), last_nodes);
    last_materials = s.materials.size();
    last_objects = s.objects.size();
    last_nodes = s.keyframers.size();
  }
  // Cutting only the last byte loses the final node, so all nodes but one are kept.
  EXPECT_EQ(last_nodes, full.keyframers.size() - 1);
}

TEST(EngineSceneFile, CountsLargerThanTheFileStopReading) {
  // Each case: a scene, a change to its bytes at a found position, what must be kept.
  ZQX_SceneDesc base = FullScene();
  // Five objects remain (the skin is dropped), and one keyframer with no links.
  base.objects.resize(5);  // cameras, target, light, box
  base.keyframers.resize(1);
  base.keyframers[0].child = base.keyframers[0].sibling = -1;
  const std::vector<uint8_t> bytes = ZQX_WriteScene(base);

  // Writes v little-endian into a copy, so each case starts from the unchanged bytes.
  auto patch_u32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  // Strings end with a NUL, so this returns the offset just after the name's terminator.
  auto find = [&](const std::string& name) {
    const std::string needle = name + std::string(1, '\0');
    auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    return static_cast<size_t>(it - bytes.begin()) + needle.size();
  };
  // The box's vertex count right after its name and type.
  ZQX_SceneDesc s = ZQX_ReadScene(patch_u32(bytes, find("box") + 4, 0xFFFFFFFFu));
  EXPECT_EQ(s.result, ZQX_SceneRead::kTruncated);
  EXPECT_EQ(s.objects.size(), 4u);
  // The box's index count.
  s = ZQX_ReadScene(patch_u32(bytes, find("box") + 12, 0x40000000u));
  EXPECT_EQ(s.result, ZQX_SceneRead::kTruncated);
  EXPECT_EQ(s.objects.size(), 4u);
  // The material count: the three materials are read, then the data ends inside the fourth.
  s = ZQX_ReadScene(patch_u32(bytes, find("TROVA") + 4 + (8 + 2 * 16) + 8 + 4 + 4, 0xFFFFFFF0u));
  EXPECT_EQ(s.result, ZQX_SceneRead::kTruncated);
  EXPECT_GE(s.materials.size(), 3u);
  // The flare count of the first frame.
  s = ZQX_ReadScene(patch_u32(bytes, find("TROVA") + 8, 0x7FFFFFFFu));
  EXPECT_EQ(s.result, ZQX_SceneRead::kTruncated);
  EXPECT_TRUE(s.flareFrames.empty());
  // The root's position key count.
  s = ZQX_ReadScene(patch_u32(bytes, find("root") + 1, 0x10000000u));
  EXPECT_EQ(s.result, ZQX_SceneRead::kTruncated);
  EXPECT_TRUE(s.keyframers.empty());
  EXPECT_EQ(s.objects.size(), 5u);
}

// Placed third, the unknown object keeps the two objects before it; reading stops there, so no
// keyframers are read.
TEST(EngineSceneFile, UnknownObjectsAndTooManyBonesStopReading) {
  ZQX_SceneDesc scene = FullScene();
  scene.objects.insert(scene.objects.begin() + 2, Obj("odd", 0xFF07));
  ZQX_SceneDesc s = ZQX_ReadScene(ZQX_WriteScene(scene));
  EXPECT_EQ(s.result, ZQX_SceneRead::kUnknownObject);
  EXPECT_EQ(s.objects.size(), 2u);
  EXPECT_TRUE(s.keyframers.empty());

  scene = FullScene();
  // 256 bones are rejected and 255 accepted. The four objects before the skin plus one more are
  // kept.
  scene.objects[5].mesh.boneCount = 256;
  s = ZQX_ReadScene(ZQX_WriteScene(scene));
  EXPECT_EQ(s.result, ZQX_SceneRead::kBadBoneCount);
  EXPECT_EQ(s.objects.size(), 5u);
  scene.objects[5].mesh.boneCount = 255;
  EXPECT_EQ(ZQX_ReadScene(ZQX_WriteScene(scene)).result, ZQX_SceneRead::kComplete);
}

// Strings longer than 255 are cut, yet the reader stays in step: the following texture2, flags and
// all six nodes read correctly.
TEST(EngineSceneFile, LongStringsKeep255CharactersAndStayInStep) {
  ZQX_SceneDesc scene = FullScene();
  scene.materials[0].name = std::string(300, 'n');
  scene.materials[0].texture = std::string(256, 't');
  const ZQX_SceneDesc s = ZQX_ReadScene(ZQX_WriteScene(scene));
  ASSERT_EQ(s.result, ZQX_SceneRead::kComplete);
  EXPECT_EQ(s.materials[0].name, std::string(255, 'n'));
  EXPECT_EQ(s.materials[0].texture, std::string(255, 't'));
  EXPECT_EQ(s.materials[0].texture2, "env.jpg");
  EXPECT_EQ(s.materials[0].flags, 0x101u);
  EXPECT_EQ(s.keyframers.size(), 6u);
}

// A chain of children stops at ZQX_MAX_TREE_DEPTH + 1 nodes, while a row of 50000 siblings reads
// completely, so only child links count toward depth.
TEST(EngineSceneFile, DeepTreesAreCutAndLongSiblingRowsRead) {
  ZQX_SceneDesc deep;
  deep.keyframers.resize(3000);
  for (size_t i = 0; i + 1 < deep.keyframers.size(); ++i) deep.keyframers[i].child = static_cast<int32_t>(i + 1);
  ZQX_SceneDesc s = ZQX_ReadScene(ZQX_WriteScene(deep));
  EXPECT_EQ(s.result, ZQX_SceneRead::kTooDeep);
  EXPECT_EQ(s.keyframers.size(), ZQX_MAX_TREE_DEPTH + 1);

  ZQX_SceneDesc wide;
  wide.keyframers.resize(50000);
  for (size_t i = 0; i + 1 < wide.keyframers.size(); ++i) wide.keyframers[i].sibling = static_cast<int32_t>(i + 1);
  s = ZQX_ReadScene(ZQX_WriteScene(wide));
  EXPECT_EQ(s.result, ZQX_SceneRead::kComplete);
  EXPECT_EQ(s.keyframers.size(), 50000u);
}

}  // namespace

namespace {

// Random damage only has to leave the reader returning in-range links and names within
// ZQX_MAX_STRING; no particular result code is required.
TEST(EngineSceneFile, DamagedBytesNeverBreakTheReader) {
  const std::vector<uint8_t> bytes = ZQX_WriteScene(FullScene());
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so every run damages the same bytes.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = bytes;
    const int flips = 1 + next() % 4;
    for (int i = 0; i < flips; ++i) damaged[next() % damaged.size()] = static_cast<uint8_t>(next() >> 24);
    // next() % 16 can be 0, so some rounds keep the full length.
    damaged.erase(damaged.end() - next() % 16, damaged.end());
    const ZQX_SceneDesc s = ZQX_ReadScene(damaged);
    for (const ZQX_KeyframerDesc& n : s.keyframers) {
      ASSERT_LT(n.child, static_cast<int32_t>(s.keyframers.size()));
      ASSERT_LT(n.sibling, static_cast<int32_t>(s.keyframers.size()));
    }
    for (const ZQX_MaterialDesc& m : s.materials) ASSERT_LE(m.name.size(), ZQX_MAX_STRING);
  }
}

}  // namespace
