// Whole scenes on the headless device: files made by the scene writer, loaded and drawn, with the
// mesh's pixels where the camera puts them; lights, cameras and viewers on the device; culling,
// visibility, morphing and skins; and the defined results of damaged files and broken references.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <memory>

#include "engine/exceptions.h"
#include "engine/flares.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/objects.h"
#include "engine/scene.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/scene_writer.h"

// Counts every allocation of the program, so a test can see that a frame allocates nothing.
namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// The replacements above take their memory from malloc, so free is the matching release; GCC
// cannot see through the replacement and would warn at every inlined delete.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using d3dtest::Near;
using enginetest::AddQuad;
using enginetest::Bmp24;
using enginetest::Node;

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFFFF0000u;

ZQX_ObjectDesc MeshObject(const std::string& name, uint32_t hidden = 0, uint32_t morphable = 0) {
  ZQX_ObjectDesc o;
  o.name = name;
  o.type = ZQX_OBJECT_SEGMENTED_MESH;
  o.mesh.hidden = hidden;
  o.mesh.morphable = morphable;
  return o;
}

class SceneTest : public enginetest::EngineDeviceTest {
 protected:
  // Writes the scene, loads it into a new scene object on the device and returns it.
  std::unique_ptr<ZQX_CScene> LoadScene(const ZQX_SceneDesc& desc, DWORD flags = 0) {
    EXPECT_TRUE(ZQX_WriteSceneFile("scene.trv", desc));
    auto scene = std::make_unique<ZQX_CScene>();
    scene->InitDevice(device_.get(), flags);
    scene->Load(device_.get(), "scene.trv");
    return scene;
  }
  // Draws the scene at the frame on a black target and reads the frame.
  std::vector<uint32_t> Draw(ZQX_CScene& scene, float frame) {
    BeginFrame();
    scene.Render(frame);
    return EndFrame();
  }
  // Draw calls made by one Render at the frame.
  uint64_t DrawCalls(ZQX_CScene& scene, float frame) {
    const uint64_t before = device_->Counters().drawCalls;
    Draw(scene, frame);
    return device_->Counters().drawCalls - before;
  }
  D3DMATRIX Transform(D3DTRANSFORMSTATETYPE state) {
    D3DMATRIX m{};
    device_->GetTransform(state, &m);
    return m;
  }
};

TEST_F(SceneTest, TexturedMeshLandsWhereTheCameraPutsIt) {
  testsupport::WriteFile("data/red.bmp", Bmp24(8, 8, [](int, int) { return 0xFF0000u; }));
  ZQX_SceneDesc s = enginetest::CameraScene();
  s.materials.push_back({"tex", 0, 1.0f, 0.0f, 1.0f, 0.0f, "red.bmp", ""});
  // x -8..0, y 0..4 at z 0; the camera 10 before it with 90° and aspect 0.75: columns 12.8..32,
  // rows 19.2..32 of the 64 × 64 target (y up on screen).
  ZQX_ObjectDesc mesh = MeshObject("quad");
  AddQuad(mesh.mesh, -8, 0, 0, 4, 0, "tex");
  s.objects.push_back(mesh);
  auto scene = LoadScene(s);
  ASSERT_NE(ZQX_GetTexture("red.bmp"), nullptr);  // found in the data folder
  const auto frame = Draw(*scene, 0);
  EXPECT_TRUE(Near(At(frame, 22, 29), kRed));
  EXPECT_TRUE(Near(At(frame, 40, 29), kBlack));  // right of the quad
  EXPECT_TRUE(Near(At(frame, 22, 36), kBlack));  // below it
  EXPECT_TRUE(Near(At(frame, 22, 15), kBlack));  // above it
}

TEST_F(SceneTest, AlphaMappedTexturesMakeTheMaterialTransparentAndBlendBySourceAlpha) {
  testsupport::WriteFile("glass.bmp", Bmp24(8, 8, [](int, int) { return 0xFFFFFFu; }));
  testsupport::WriteFile("glass.a", enginetest::Bmp8(8, 8, [](int, int) { return 128; }));
  testsupport::WriteFile("env.bmp", Bmp24(8, 8, [](int, int) { return 0x0000FFu; }));
  testsupport::WriteFile("env.a", enginetest::Bmp8(8, 8, [](int, int) { return 0; }));
  ZQX_SceneDesc s = enginetest::CameraScene();
  s.materials.push_back({"glass", 0x000, 1.0f, 1, 1, 1, "glass.bmp", ""});
  s.materials.push_back({"shiny", 0x001, 1.0f, 1, 1, 1, "", "env.bmp"});  // second texture only
  ZQX_ObjectDesc mesh = MeshObject("pane");
  AddQuad(mesh.mesh, -5, -5, 5, 5, 0, "glass");
  s.objects.push_back(mesh);
  auto scene = LoadScene(s);
  const ZQX_CMaterial* glass = scene->FindMaterial("glass");
  EXPECT_EQ(glass->flags, 0x014u);
  EXPECT_EQ(glass->blendMode, 0u);
  const ZQX_CMaterial* shiny = scene->FindMaterial("shiny");
  EXPECT_EQ(shiny->flags, 0x081u);
  EXPECT_EQ(shiny->blendMode, 2u);
  // Over a red target: red + white × 128/255 (source alpha, one).
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF800000u, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  scene->Render(0);
  const auto frame = EndFrame();
  EXPECT_TRUE(Near(At(frame, 32, 32), 0xFFFF8080u, 4));
  EXPECT_TRUE(Near(At(frame, 4, 4), 0xFF800000u));
}

TEST_F(SceneTest, LitUntexturedMaterialTakesItsColourFromTheLight) {
  ZQX_SceneDesc s = enginetest::CameraScene();
  ZQX_ObjectDesc light;
  light.name = "lamp";
  light.type = ZQX_OBJECT_LIGHT;
  light.position = ZQX_CVector(0, 0, -10);
  s.objects.push_back(light);
  ZQX_ObjectDesc mesh = MeshObject("quad");
  AddQuad(mesh.mesh, -1, -1, 1, 1, 0, "red");
  s.objects.push_back(mesh);
  s.keyframers.push_back(Node(ZQX_NODE_PLAIN, "lamp", "lamp", ZQX_CVector(0, 0, -10)));
  enginetest::LinkSiblings(s.keyframers);
  auto scene = LoadScene(s);
  BeginFrame();
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  scene->Render(0);
  const auto frame = EndFrame();
  // Each corner: 0.75 × N·L (10 ÷ √102) × 1 ÷ (1 + 0.001 × √102) = 0.735 of the red colour.
  EXPECT_TRUE(Near(At(frame, 32, 32), 0xFFBB0000u, 3));
  D3DLIGHT8 l{};
  device_->GetLight(0, &l);
  EXPECT_EQ(l.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(l.Range, 500.0f);
  EXPECT_FLOAT_EQ(l.Position.z, -10.0f);
}

TEST_F(SceneTest, ViewerLooksAtItsTargetAndProjectionFollowsThePlanes) {
  ZQX_SceneDesc s;
  ZQX_ObjectDesc viewer;
  viewer.name = "eye";
  viewer.type = ZQX_OBJECT_VIEWER;
  viewer.position = ZQX_CVector(1, 2, 3);
  viewer.fov = 60.0f;
  ZQX_ObjectDesc target;
  target.name = "eye.target";
  target.type = ZQX_OBJECT_TARGET;
  target.viewer = "eye";
  target.position = ZQX_CVector(1, 2, 10);
  s.objects = {viewer, target};
  auto scene = LoadScene(s);
  scene->nearPlane = 5.0f;
  scene->farPlane = 150000.0f;
  Draw(*scene, 0);
  const D3DMATRIX view = Transform(D3DTS_VIEW);
  const D3DMATRIX expected = ZQX_CMatrix::Translation(-1, -2, -3).ToD3D();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR((&view._11)[i], (&expected._11)[i], 1e-5f) << i;
  const D3DMATRIX p = Transform(D3DTS_PROJECTION);
  const float c = 1.0f / std::tan(60.0f * 0.5f * 3.14159f / 180.0f);
  EXPECT_NEAR(p._11, c * 0.75f, 1e-5f);
  EXPECT_NEAR(p._22, c, 1e-5f);
  EXPECT_NEAR(p._33, 150000.0f / 149995.0f, 1e-6f);
  EXPECT_FLOAT_EQ(p._34, 1.0f);
  EXPECT_NEAR(p._43, -5.0f * 150000.0f / 149995.0f, 1e-4f);
  EXPECT_FLOAT_EQ(p._44, 0.0f);
}

TEST_F(SceneTest, ViewerWithoutTargetLooksAlongZAndMixedProcessingAsksForSoftwareVertexProcessing) {
  ZQX_SceneDesc s;
  ZQX_ObjectDesc viewer;
  viewer.name = "eye";
  viewer.type = ZQX_OBJECT_VIEWER;
  viewer.position = ZQX_CVector(4, 5, 6);
  viewer.fov = 45.0f;
  ZQX_ObjectDesc target;  // belongs to a viewer that does not exist
  target.name = "lost";
  target.type = ZQX_OBJECT_TARGET;
  target.viewer = "nobody";
  s.objects = {viewer, target};
  auto scene = LoadScene(s);
  Draw(*scene, 0);
  const D3DMATRIX view = Transform(D3DTS_VIEW);
  const D3DMATRIX expected = ZQX_CMatrix::Translation(-4, -5, -6).ToD3D();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR((&view._11)[i], (&expected._11)[i], 1e-5f) << i;
  scene.reset();

  // A device with mixed vertex processing: InitDevice adds 0x10, SetFlags replaces the word.
  D3DPRESENT_PARAMETERS params{};
  params.Windowed = TRUE;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24X8;
  Ref<IDirect3DDevice8> mixed;
  device_.reset();
  ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_.get(), D3DCREATE_MIXED_VERTEXPROCESSING,
                               &params, mixed.put()),
            D3D_OK);
  {
    ZQX_CScene onMixed;
    onMixed.InitDevice(mixed.get(), 0x01);
    EXPECT_EQ(onMixed.flags, 0x11u);
    EXPECT_NE(onMixed.tweenShader, 0u);
    onMixed.SetFlags(9);
    EXPECT_EQ(onMixed.flags, 9u);
  }
  ZQX_ReleaseTextures();
}

TEST_F(SceneTest, LightGlowFacesTheCameraOnlyWithFlagAndGlowMaterial) {
  ZQX_SceneDesc s = enginetest::CameraScene();
  ZQX_ObjectDesc light;
  light.name = "lamp";
  light.type = ZQX_OBJECT_LIGHT;
  s.objects.push_back(light);
  auto scene = LoadScene(s);
  // Without a glow material (nothing in a scene file sets one) nothing is drawn.
  scene->SetFlags(ZQX_SCENE_GLOWS);
  EXPECT_EQ(DrawCalls(*scene, 0), 0u);
  scene->glowMaterial = scene->FindMaterial("red");
  scene->SetFlags(0);
  EXPECT_EQ(DrawCalls(*scene, 0), 0u);
  scene->SetFlags(ZQX_SCENE_GLOWS);
  const auto frame = Draw(*scene, 0);
  // The 15 × 15 quad at the origin, 10 before the camera: columns 14..50, rows 8..56, added in white.
  EXPECT_TRUE(Near(At(frame, 32, 32), kWhite));
  EXPECT_TRUE(Near(At(frame, 18, 12), kWhite));
  EXPECT_TRUE(Near(At(frame, 8, 32), kBlack));
  EXPECT_TRUE(Near(At(frame, 32, 60), kBlack));
}

TEST_F(SceneTest, FieldOfViewAndRollTracksDriveTheViewer) {
  ZQX_SceneDesc s;
  ZQX_ObjectDesc viewer;
  viewer.name = "eye";
  viewer.type = ZQX_OBJECT_VIEWER;
  viewer.fov = 30.0f;
  ZQX_ObjectDesc target;
  target.name = "eye.target";
  target.type = ZQX_OBJECT_TARGET;
  target.viewer = "eye";
  s.objects = {viewer, target};
  ZQX_KeyframerDesc node = Node(ZQX_NODE_VIEWER, "eye", "eye");
  node.flags = ZQX_NODE_FOV | ZQX_NODE_ROLL;
  node.fov = {{0.0f, 90.0f}, {10.0f, 90.0f}};
  ZQX_ValueKey roll;
  roll.value = 90.0f;
  node.roll = {roll};
  s.keyframers = {node, Node(ZQX_NODE_PLAIN, "t", "eye.target", ZQX_CVector(0, 0, 5))};
  enginetest::LinkSiblings(s.keyframers);
  auto scene = LoadScene(s);
  Draw(*scene, 5);
  const float c = 1.0f / std::tan(90.0f * 0.5f * 3.14159f / 180.0f);
  EXPECT_NEAR(Transform(D3DTS_PROJECTION)._22, c, 1e-5f);
  // Rolled by 90°: the x axis of the world turns onto the view's y axis (either sense).
  const D3DMATRIX v = Transform(D3DTS_VIEW);
  EXPECT_NEAR(std::fabs(v._12), 1.0f, 1e-5f);
  EXPECT_NEAR(v._11, 0.0f, 1e-5f);
}

TEST_F(SceneTest, CameraViewIsTheInverseOfItsKeyframerWorldMatrix) {
  ZQX_SceneDesc s = enginetest::CameraScene();
  ZQX_QuaternionKey turn;
  turn.axis = ZQX_CVector(0, 1, 0);
  turn.angle = 0.5f;
  s.keyframers[0].quaternionRotation = {turn};
  s.keyframers[0].position = {enginetest::Key(0, 3, 4, 5)};
  auto scene = LoadScene(s);
  Draw(*scene, 0);
  ZQX_CMatrix view;
  const D3DMATRIX v = Transform(D3DTS_VIEW);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) view.m[r][c] = v.m[r][c];
  ZQX_CQuaternion q = ZQX_CQuaternion::FromAxisAngle(ZQX_CVector(0, 1, 0), 0.5f);
  const ZQX_CMatrix world = q.ToMatrix() * ZQX_CMatrix::Translation(3, 4, 5);
  const ZQX_CMatrix product = world * view;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
}

TEST_F(SceneTest, BoxesBehindTheCameraAreCulledAndStraddlingBoxesDrawn) {
  ZQX_SceneDesc s = enginetest::CameraScene();
  ZQX_ObjectDesc behind = MeshObject("behind");
  AddQuad(behind.mesh, -1, -1, 1, 1, -20, "red");
  ZQX_ObjectDesc wide = MeshObject("wide");
  AddQuad(wide.mesh, -100, -1, 100, 1, 0, "red");
  s.objects.push_back(behind);
  auto one = LoadScene(s);
  EXPECT_EQ(DrawCalls(*one, 0), 0u);
  s.objects.back() = wide;
  auto two = LoadScene(s);
  EXPECT_EQ(DrawCalls(*two, 0), 1u);
}

TEST_F(SceneTest, HiddenMeshesAndVisibilityTracks) {
  ZQX_SceneDesc s = enginetest::CameraScene();
  ZQX_ObjectDesc hidden = MeshObject("hidden", 1);
  AddQuad(hidden.mesh, -1, -1, 1, 1, 0, "red");
  ZQX_ObjectDesc blink = MeshObject("blink");
  AddQuad(blink.mesh, -1, -1, 1, 1, 0, "red");
  s.objects = {s.objects[0], hidden, blink};
  ZQX_KeyframerDesc node = Node(ZQX_NODE_MESH, "blink", "blink");
  node.flags = ZQX_NODE_VISIBILITY;
  node.visibility = {{0.0f, 0, 0, 0}, {10.0f, 1, 0, 0}, {20.0f, 0, 0, 0}};
  s.keyframers.push_back(Node(ZQX_NODE_MESH, "hidden", "hidden"));
  s.keyframers.push_back(node);
  enginetest::LinkSiblings(s.keyframers);
  auto scene = LoadScene(s);
  // Hidden from frame 10 (exclusive) to frame 20 (inclusive); the first key before frame 0.
  const struct {
    float frame;
    uint64_t draws;
  } cases[] = {{-5, 1}, {5, 1}, {10, 1}, {10.5f, 0}, {15, 0}, {20, 0}, {25, 1}};
  for (const auto& c : cases) EXPECT_EQ(DrawCalls(*scene, c.frame), c.draws) << c.frame;
  // The hidden mesh is still moved by its keyframer.
  auto* mesh = static_cast<ZQX_CMesh*>(scene->FindObject("hidden"));
  EXPECT_FLOAT_EQ(mesh->worldMatrix.m[3][3], 1.0f);
}

// A morphing mesh between shapes A (left) and B (right); its own vertices are above the centre.
ZQX_SceneDesc MorphScene() {
  ZQX_SceneDesc s = enginetest::CameraScene();
  ZQX_ObjectDesc a = MeshObject("A", 1), b = MeshObject("B", 1), m = MeshObject("m", 0, 1);
  AddQuad(a.mesh, -9, -1, -7, 1, 0, "red");
  AddQuad(b.mesh, 7, -1, 9, 1, 0, "red");
  AddQuad(m.mesh, -1, 4, 1, 6, 0, "red");
  s.objects.push_back(a);
  s.objects.push_back(b);
  s.objects.push_back(m);
  ZQX_KeyframerDesc node = Node(ZQX_NODE_MESH, "m", "m");
  node.flags = ZQX_NODE_MORPH;
  node.morph = {{"A", 0.0f, 0, 0}, {"B", 10.0f, 0, 0}};
  s.keyframers.push_back(node);
  enginetest::LinkSiblings(s.keyframers);
  return s;
}

TEST_F(SceneTest, MorphingBlendsTheTwoShapesThroughTweening) {
  auto scene = LoadScene(MorphScene());
  scene->SetFlags(ZQX_SCENE_MORPHING);
  auto frame = Draw(*scene, 5);
  auto* m = static_cast<ZQX_CMesh*>(scene->FindObject("m"));
  EXPECT_EQ(m->morphSource, scene->FindObject("A"));
  EXPECT_EQ(m->morphTarget, scene->FindObject("B"));
  EXPECT_FLOAT_EQ(m->morphFactor, 0.5f);
  // Halfway between x −8 and x 8 lies the centre.
  EXPECT_TRUE(Near(At(frame, 32, 32), kWhite));
  EXPECT_TRUE(Near(At(frame, 13, 32), kBlack));
  EXPECT_TRUE(Near(At(frame, 51, 32), kBlack));
  EXPECT_TRUE(Near(At(frame, 32, 16), kBlack));
  // At frame 10 the mesh has the shape of B.
  frame = Draw(*scene, 10);
  EXPECT_TRUE(Near(At(frame, 51, 32), kWhite));
  EXPECT_TRUE(Near(At(frame, 32, 32), kBlack));
  // Without the morphing flag the mesh draws its own vertices.
  scene->SetFlags(0);
  frame = Draw(*scene, 5);
  EXPECT_TRUE(Near(At(frame, 32, 16), kWhite));
  EXPECT_TRUE(Near(At(frame, 32, 32), kBlack));
  DWORD blend = 1;
  device_->GetRenderState(D3DRS_VERTEXBLEND, &blend);
  EXPECT_EQ(blend, static_cast<DWORD>(D3DVBF_DISABLE));
}

// The engine's frame (tree, camera, lights, morphing and plain meshes) allocates nothing once the
// device's programs (and the GL driver's own variants of them) exist: the frames are drawn once to
// warm up, then again while counting. Flares are left out: their cost is the sprite's.
TEST_F(SceneTest, AFrameAllocatesNothingOnceTheDeviceIsWarm) {
  ZQX_SceneDesc s = MorphScene();
  ZQX_ObjectDesc light;
  light.name = "lamp";
  light.type = ZQX_OBJECT_LIGHT;
  s.objects.push_back(light);
  ZQX_ObjectDesc plain = MeshObject("plain");
  AddQuad(plain.mesh, -3, -3, -2, -2, 0, "red");
  AddQuad(plain.mesh, 2, 2, 3, 3, 0, "red");
  s.objects.push_back(plain);
  s.keyframers.push_back(Node(ZQX_NODE_PLAIN, "lamp", "lamp"));
  s.keyframers.push_back(Node(ZQX_NODE_MESH, "plain", "plain"));
  enginetest::LinkSiblings(s.keyframers);
  auto scene = LoadScene(s, ZQX_SCENE_MORPHING);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  for (float frame : {1.0f, 2.5f, 7.0f, 12.0f}) scene->Render(frame);
  const uint64_t before = g_allocations.load();
  for (float frame : {1.0f, 2.5f, 7.0f, 12.0f}) scene->Render(frame);
  EXPECT_EQ(g_allocations.load() - before, 0u);
  device_->EndScene();
}

TEST_F(SceneTest, MorphKeysNamingMissingOrMismatchedShapesHoldNoShape) {
  ZQX_SceneDesc s = MorphScene();
  AddQuad(s.objects[2].mesh, 7, 3, 9, 5, 0, "red");  // B now has 8 vertices
  s.keyframers[1].morph[0].mesh = "nothing";
  auto scene = LoadScene(s);
  scene->SetFlags(ZQX_SCENE_MORPHING);
  const auto frame = Draw(*scene, 5);
  auto* m = static_cast<ZQX_CMesh*>(scene->FindObject("m"));
  EXPECT_EQ(m->morphSource, nullptr);
  EXPECT_EQ(m->morphTarget, nullptr);
  EXPECT_TRUE(Near(At(frame, 32, 16), kWhite));  // its own vertices
}

// A skin of two quads: the first bound to bone 1, the second with matrix index 9 (past the bones).
ZQX_ObjectDesc SkinObject() {
  ZQX_ObjectDesc skin;
  skin.name = "skin";
  skin.type = ZQX_OBJECT_SKIN;
  skin.mesh.boneCount = 1;
  ZQX_MeshDesc quads;
  AddQuad(quads, -1, -1, 1, 1, 0, "red");
  AddQuad(quads, -1, 4, 1, 6, 0, "red");
  for (size_t i = 0; i < quads.vertices.size(); ++i) {
    ZQX_SkinVertexDesc v;
    std::copy(quads.vertices[i].position, quads.vertices[i].position + 3, v.position);
    std::copy(quads.vertices[i].normal, quads.vertices[i].normal + 3, v.normal);
    v.weight[0] = 1.0f;
    v.matrixIndices = i < 4 ? 1u : 9u;
    skin.mesh.skinVertices.push_back(v);
  }
  skin.mesh.indices = quads.indices;
  skin.mesh.segments = quads.segments;
  skin.mesh.primitiveCount = 4;
  return skin;
}

// The bone record moving bone 1 of "skin" to x + 6.
ZQX_KeyframerDesc BoneNode() {
  ZQX_KeyframerDesc bone = Node(ZQX_NODE_BONE, "bone", "skin", ZQX_CVector(6, 0, 0));
  bone.boneIndex = 1;
  bone.boneMatrix = ZQX_CMatrix::Identity();
  return bone;
}

TEST_F(SceneTest, SkinVerticesFollowTheirBones) {
  ZQX_SceneDesc s = enginetest::CameraScene();
  ZQX_ObjectDesc skin = SkinObject();
  s.objects.push_back(skin);
  ZQX_KeyframerDesc bone = BoneNode();
  ZQX_KeyframerDesc stray = Node(ZQX_NODE_BONE, "stray", "skin", ZQX_CVector(-6, 0, 0));
  stray.boneIndex = 2;  // outside 1 … bone count: ignored
  s.keyframers.push_back(Node(ZQX_NODE_MESH, "skin", "skin"));
  s.keyframers.push_back(bone);
  s.keyframers.push_back(stray);
  enginetest::LinkSiblings(s.keyframers);
  auto scene = LoadScene(s);
  const auto frame = Draw(*scene, 0);
  // Bone 1 moves the first quad to x 5..7: columns 44..48.8.
  EXPECT_TRUE(Near(At(frame, 46, 32), kWhite));
  EXPECT_TRUE(Near(At(frame, 32, 32), kBlack));
  EXPECT_TRUE(Near(At(frame, 17, 32), kBlack));
  EXPECT_TRUE(Near(At(frame, 32, 16), kWhite));
  DWORD indexed = 1;
  device_->GetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, &indexed);
  EXPECT_EQ(indexed, static_cast<DWORD>(FALSE));
}

TEST_F(SceneTest, LightsCamerasAndDuplicateNames) {
  ZQX_SceneDesc s;
  s.materials = {{"red", 0x040, 1, 1, 0, 0, "", ""}, {"RED", 0x040, 1, 0, 1, 0, "", ""}};
  for (int i = 0; i < 3; ++i) {
    ZQX_ObjectDesc light;
    light.name = "lamp" + std::to_string(i);
    light.type = ZQX_OBJECT_LIGHT;
    s.objects.push_back(light);
  }
  ZQX_ObjectDesc viewer;
  viewer.name = "first";
  viewer.type = ZQX_OBJECT_VIEWER;
  ZQX_ObjectDesc camera;
  camera.name = "second";
  camera.type = ZQX_OBJECT_CAMERA;
  ZQX_ObjectDesc twin = s.objects[0];  // a second "lamp0": read, but neither found nor drawn
  s.objects.push_back(viewer);
  s.objects.push_back(camera);
  s.objects.push_back(twin);
  for (int i = 0; i < 3; ++i) s.keyframers.push_back(Node(ZQX_NODE_PLAIN, "k", "lamp" + std::to_string(i)));
  enginetest::LinkSiblings(s.keyframers);
  auto scene = LoadScene(s);
  EXPECT_EQ(scene->materials.Count(), 2u);  // "$EMPTYMATERIAL" and the first "red"
  EXPECT_FLOAT_EQ(scene->FindMaterial("Red")->red, 1.0f);
  EXPECT_EQ(scene->objects.Count(), 5u);
  EXPECT_EQ(scene->lightCount, 4u);
  EXPECT_EQ(scene->activeCamera, scene->FindObject("first"));
  EXPECT_EQ(static_cast<ZQX_CLight*>(scene->FindObject("lamp2"))->lightIndex, 2);
  device_->LightEnable(3, TRUE);
  Draw(*scene, 0);
  BOOL on = FALSE;
  for (DWORD i = 0; i < 3; ++i) {
    device_->GetLightEnable(i, &on);
    EXPECT_TRUE(on) << i;
  }
  scene->DisableLights();
  for (DWORD i = 0; i < 3; ++i) {
    device_->GetLightEnable(i, &on);
    EXPECT_FALSE(on) << i;
  }
  device_->GetLightEnable(3, &on);  // the twin's index: never enabled by the scene, switched off
  EXPECT_FALSE(on);
  scene.reset();
}

TEST_F(SceneTest, ScenesThatCannotBeReadWholeKeepWhatWasReadAndDrawSafely) {
  // No device: the load throws code 4.
  ZQX_CScene bare;
  try {
    bare.Load(device_.get(), "scene.trv");
    ADD_FAILURE() << "no exception";
  } catch (const ZQX_CException& e) {
    EXPECT_EQ(e.code, 4);
  }
  // A file that cannot be opened, and one that is not a scene file: only "$EMPTYMATERIAL".
  ZQX_CScene missing;
  missing.InitDevice(device_.get(), 0);
  missing.Load(device_.get(), "nothing.trv");
  testsupport::WriteText("text.trv", "NOT A SCENE");
  missing.Load(device_.get(), "text.trv");
  EXPECT_EQ(missing.materials.Count(), 1u);
  EXPECT_EQ(missing.objects.Count(), 0u);
  EXPECT_EQ(DrawCalls(missing, 0), 0u);

  // Every truncation of a scene with every kind of record loads what was whole and draws.
  ZQX_SceneDesc s = MorphScene();
  s.flareFrames = {{0, {{10, 10, 50, 0}}}};
  s.objects[3].mesh.segments[0].material = "no such material";
  ZQX_ObjectDesc target;
  target.name = "orphan";
  target.type = ZQX_OBJECT_TARGET;
  target.viewer = "no such viewer";
  s.objects.push_back(target);
  s.keyframers[0].position.push_back(enginetest::Key(0, 0, 0, -10));  // two keys at one time
  s.objects.push_back(SkinObject());
  s.keyframers.push_back(Node(ZQX_NODE_MESH, "skin", "skin"));
  s.keyframers.push_back(BoneNode());
  enginetest::LinkSiblings(s.keyframers);
  const std::vector<uint8_t> bytes = ZQX_WriteScene(s);
  for (size_t length = 0; length <= bytes.size(); length += 5) {
    testsupport::WriteFile("cut.trv", std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
    ZQX_CScene scene;
    scene.InitDevice(device_.get(), ZQX_SCENE_MORPHING);
    scene.Load(device_.get(), "cut.trv");
    Draw(scene, 3);
  }
  // Damaged bytes anywhere (counts, indices, bone and matrix indices, names): loads and draws.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int variant = 0; variant < 150; ++variant) {
    std::vector<uint8_t> damaged = bytes;
    for (int k = 0; k < 4; ++k) damaged[next() % damaged.size()] = static_cast<uint8_t>(next() >> 24);
    testsupport::WriteFile("damaged.trv", damaged);
    ZQX_CScene scene;
    scene.InitDevice(device_.get(), ZQX_SCENE_MORPHING);
    scene.Load(device_.get(), "damaged.trv");
    Draw(scene, 5);
  }
  // The whole file: the segment without its material draws with "$EMPTYMATERIAL".
  testsupport::WriteFile("whole.trv", bytes);
  ZQX_CScene whole;
  whole.InitDevice(device_.get(), 0);
  whole.Load(device_.get(), "whole.trv");
  EXPECT_EQ(static_cast<ZQX_CMesh*>(whole.FindObject("m"))->material, whole.FindMaterial("$EMPTYMATERIAL"));
  EXPECT_EQ(DrawCalls(whole, 0), 3u);  // the morphing mesh and the two segments of the skin
}

TEST_F(SceneTest, SceneWithoutCameraDrawsNothing) {
  ZQX_SceneDesc s = enginetest::CameraScene();
  s.objects.clear();
  ZQX_ObjectDesc mesh = MeshObject("quad");
  AddQuad(mesh.mesh, -100, -100, 100, 100, 5, "red");
  s.objects.push_back(mesh);
  auto scene = LoadScene(s);
  EXPECT_EQ(scene->activeCamera, nullptr);
  EXPECT_EQ(DrawCalls(*scene, 0), 0u);
}

}  // namespace
