// The scene compiler: models written here (glTF by the model writer, or Assimp scenes built in
// code), compiled, loaded by the engine and drawn headless with pixel probes where the model's
// camera must put them; animated nodes at several frames against Assimp's own transforms; skins,
// morphs, large meshes, the added camera and light, and output that is written whole or not at all.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "apps/scene/command_line.h"
#include "engine/keyframer_build.h"
#include "engine/scene.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/gltf_writer.h"
#include "tools/content/image_files.h"
#include "tools/scene_compiler/camera_chunks.h"
#include "tools/scene_compiler/convert.h"
#include "tools/scene_compiler/scene_compiler.h"

namespace {

namespace fs = std::filesystem;
using d3dtest::Near;

constexpr float kPi = 3.14159265f;
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

// A 2 x 2 quad in the z = 0 plane facing +z, uv (0, 0) at its top-left corner.
gltfw::Mesh QuadMesh(int material) {
  gltfw::Mesh m;
  m.name = "quad";
  m.positions = {-1, 1, 0, 1, 1, 0, 1, -1, 0, -1, -1, 0};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  m.indices = {0, 2, 1, 0, 3, 2};  // counter-clockwise seen from +z
  m.material = material;
  return m;
}

gltfw::Node NodeAt(const std::string& name, float x, float y, float z) {
  gltfw::Node n;
  n.name = name;
  n.translation = {x, y, z};
  return n;
}

// A camera 10 units up the z axis looking down -z with a vertical field of view whose half-angle
// tangent is 0.5 (the engine's projection then scales by 2), and the quad under a node at x.
gltfw::Model CameraAndQuad(float quadX, const gltfw::Material& material) {
  gltfw::Model m;
  m.materials = {material};
  m.meshes = {QuadMesh(0)};
  m.cameras = {{"cam", 2.0f * std::atan(0.5f), 4.0f / 3.0f, 0.1f, 100.0f}};
  gltfw::Node root = NodeAt("root", 0, 0, 0);
  root.children = {1, 2};
  gltfw::Node quad = NodeAt("quadnode", quadX, 0, 0);
  quad.mesh = 0;
  gltfw::Node cam = NodeAt("camnode", 0, 0, 10);
  cam.camera = 0;
  m.nodes = {root, quad, cam};
  m.roots = {0};
  return m;
}

// Pixel column of engine x at depth 10 for the camera above, on the 64-pixel target: the engine's
// projection scales x by 2 x 0.75 (its aspect) and y by 2.
int Column(float x) { return int((x * 0.15f + 1.0f) * 32.0f); }
int Row(float y) { return int((1.0f - y * 0.2f) * 32.0f); }

// Evaluates the compiled tree at a frame and returns the world matrix of each record by name.
std::map<std::string, ZQX_CMatrix> Worlds(const ZQX_SceneDesc& scene, float frame) {
  std::map<std::string, ZQX_CKeyframer*> nodes;
  auto root = ZQX_BuildKeyframerTree(nullptr, scene.keyframers,
                                     [&](const ZQX_KeyframerDesc& d, ZQX_CKeyframer& k) { nodes.emplace(d.name, &k); });
  ZQX_CMatrixStack stack;
  stack.Push(ZQX_CMatrix::Identity());
  root->Evaluate(frame, stack);
  std::map<std::string, ZQX_CMatrix> worlds;
  for (auto& [name, node] : nodes) worlds[name] = node->worldMatrix;
  return worlds;
}

// Untextured materials take their colour only under lighting; the placement tests draw unlit
// with a texture of one colour.
gltfw::Material RedTexture() {
  testsupport::WriteFile("red.png", fixtures::PngRgba(4, 4, fixtures::Solid(4, 4, kRed)));
  return {"red", {1, 1, 1, 1}, "red.png", false};
}

class SceneCompilerTest : public enginetest::EngineDeviceTest {
 protected:
  // Writes the model, compiles it into the folder "show" and loads the scene from there.
  scenec::Compiled CompileModel(const gltfw::Model& model, scenec::Options options = {}) {
    EXPECT_TRUE(gltfw::WriteGltf("model.gltf", model));
    options.model = "model.gltf";
    options.outDir = "show";
    scenec::Compiled compiled = scenec::Compile(options);
    EXPECT_TRUE(compiled.ok) << compiled.error;
    std::string error;
    EXPECT_TRUE(scenec::WriteOutput(options, compiled, error)) << error;
    return compiled;
  }
  std::unique_ptr<ZQX_CScene> LoadShowScene(const std::string& name = "model") {
    fs::current_path("show");  // the show's folder, where data\ is
    auto scene = std::make_unique<ZQX_CScene>();
    scene->InitDevice(device_.get(), 0);
    scene->Load(device_.get(), ("data\\" + name + ".trv").c_str());
    scene->nearPlane = 5.0f;  // as the scene slot sets them
    scene->farPlane = 150000.0f;
    fs::current_path("..");
    return scene;
  }
  std::vector<uint32_t> Draw(ZQX_CScene& scene, float frame, bool cullBackFaces = false) {
    BeginFrame();
    if (cullBackFaces) device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    scene.Render(frame);
    return EndFrame();
  }
  // Draws the scene as a lit scene slot does: lighting on, the slot's scene flags.
  std::vector<uint32_t> DrawLit(ZQX_CScene& scene, float frame, bool cullBackFaces = false) {
    scene.SetFlags(9);
    BeginFrame();
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    if (cullBackFaces) device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    scene.Render(frame);
    return EndFrame();
  }
};

// What a picture shows: how many pixels differ from the black background, how bright they are
// on average (their brightest channel), how many are washed out to white, and how many of the
// model's pixels touch the picture's edge.
struct Picture {
  int covered = 0, white = 0, onEdge = 0;
  float brightness = 0.0f;
};

Picture Look(const std::vector<uint32_t>& frame, int width, int height) {
  Picture p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = frame[size_t(y * width + x)];
      const int r = d3dtest::Red(c), g = d3dtest::Green(c), b = d3dtest::Blue(c), top = std::max({r, g, b});
      if (top <= 6) continue;
      ++p.covered;
      p.brightness += float(top);
      p.white += std::min({r, g, b}) >= 250;
      p.onEdge += x == 0 || y == 0 || x == width - 1 || y == height - 1;
    }
  if (p.covered) p.brightness /= float(p.covered);
  return p;
}

std::ostream& operator<<(std::ostream& out, const Picture& p) {
  return out << p.covered << " pixels covered, brightness " << p.brightness << ", " << p.white << " white, " << p.onEdge
             << " on the edge";
}

TEST_F(SceneCompilerTest, CameraPutsTheModelWhereItLooks) {
  CompileModel(CameraAndQuad(2.0f, RedTexture()));
  auto scene = LoadShowScene();
  ASSERT_NE(scene->activeCamera, nullptr);
  // The quad spans x 1..3, y -1..1 at depth 10; with back faces culled it still shows, so its
  // faces are wound the way the device draws front faces.
  const auto frame = Draw(*scene, 0, true);
  EXPECT_TRUE(Near(At(frame, Column(2), Row(0)), kRed, 4));
  EXPECT_TRUE(Near(At(frame, Column(-2), Row(0)), kBlack, 4));  // not mirrored to the left
  EXPECT_TRUE(Near(At(frame, Column(2), Row(1.6f)), kBlack, 4));
  EXPECT_TRUE(Near(At(frame, Column(3.6f), Row(0)), kBlack, 4));
  EXPECT_TRUE(Near(At(frame, Column(1.3f), Row(0.7f)), kRed, 4));

  const std::string description = [] {
    std::ostringstream s;
    s << std::ifstream("show/model.txt").rdbuf();
    return s.str();
  }();
  EXPECT_NE(description.find("<SCENE> data\\model.trv"), std::string::npos);
  EXPECT_NE(description.find("<PLAYRATE> 0.3"), std::string::npos);
  EXPECT_NE(description.find("</SCENE>"), std::string::npos);
}

TEST_F(SceneCompilerTest, TexturesAreConvertedIntoTheDataFolderTheRightWayUp) {
  // Top half green, bottom half blue.
  std::vector<uint32_t> pixels(16 * 16);
  for (int i = 0; i < 256; ++i) pixels[size_t(i)] = i < 128 ? kGreen : kBlue;
  testsupport::WriteFile("halves.png", fixtures::PngRgba(16, 16, pixels));
  const scenec::Compiled compiled = CompileModel(CameraAndQuad(0.0f, {"tex", {1, 1, 1, 1}, "halves.png", false}));
  ASSERT_EQ(compiled.textures.size(), 1u);
  EXPECT_TRUE(fs::exists("show/data/model_0.bmp"));
  auto scene = LoadShowScene();
  const auto frame = Draw(*scene, 0);
  EXPECT_TRUE(Near(At(frame, Column(0), Row(0.5f)), kGreen, 4));
  EXPECT_TRUE(Near(At(frame, Column(0), Row(-0.5f)), kBlue, 4));
}

TEST_F(SceneCompilerTest, AnimatedNodeMovesAtTheScenesFrameRate) {
  gltfw::Model model = CameraAndQuad(0.0f, RedTexture());
  // From x = -2 at 0 s to x = 2 at 2 s: frames 0 and 50 at 25 frames per second.
  model.animations = {{"slide", {{1, "translation", {0.0f, 2.0f}, {-2, 0, 0, 2, 0, 0}}}}};
  scenec::Options options;
  options.fps = 25.0f;
  const scenec::Compiled compiled = CompileModel(model, options);
  EXPECT_EQ(compiled.scene.frameCount, 50u);
  auto scene = LoadShowScene();
  EXPECT_EQ(scene->frameCount, 50u);
  const auto start = Draw(*scene, 0);
  EXPECT_TRUE(Near(At(start, Column(-2), Row(0)), kRed, 4));
  EXPECT_TRUE(Near(At(start, Column(2), Row(0)), kBlack, 4));
  const auto end = Draw(*scene, 50);
  EXPECT_TRUE(Near(At(end, Column(-2), Row(0)), kBlack, 4));
  EXPECT_TRUE(Near(At(end, Column(2), Row(0)), kRed, 4));
  const auto middle = Draw(*scene, 25);
  EXPECT_TRUE(Near(At(middle, Column(0), Row(0)), kRed, 4));
  EXPECT_TRUE(Near(At(middle, Column(2), Row(0)), kBlack, 4));
}

// A skinned quad whose every vertex hangs on the second joint: the engine's blending moves it
// with that joint's animation.
TEST_F(SceneCompilerTest, SkinFollowsItsAnimatedJoint) {
  gltfw::Model model = CameraAndQuad(0.0f, RedTexture());
  gltfw::Mesh& quad = model.meshes[0];
  quad.joints = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  quad.weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gltfw::Skin skin;
  skin.joints = {3, 4};
  skin.inverseBinds = identity;
  skin.inverseBinds.insert(skin.inverseBinds.end(), identity.begin(), identity.end());
  model.skins = {skin};
  model.nodes[1].skin = 0;
  model.nodes.push_back(NodeAt("hip", 0, 0, 0));
  model.nodes.push_back(NodeAt("hand", 0, 0, 0));
  model.nodes[0].children.insert(model.nodes[0].children.end(), {3, 4});
  model.animations = {{"reach", {{4, "translation", {0.0f, 1.0f}, {0, 0, 0, 4, 0, 0}}}}};
  const scenec::Compiled compiled = CompileModel(model);
  bool skinned = false;
  for (const ZQX_ObjectDesc& o : compiled.scene.objects) skinned |= o.type == ZQX_OBJECT_SKIN;
  ASSERT_TRUE(skinned);
  auto scene = LoadShowScene();
  const auto rest = Draw(*scene, 0);
  EXPECT_TRUE(Near(At(rest, Column(0), Row(0)), kRed, 4));
  EXPECT_TRUE(Near(At(rest, Column(4), Row(0)), kBlack, 4));
  const auto reached = Draw(*scene, 30);
  EXPECT_TRUE(Near(At(reached, Column(0), Row(0)), kBlack, 4));
  EXPECT_TRUE(Near(At(reached, Column(4), Row(0)), kRed, 4));
}

// A quad with one morph target 3 units to the right, its weight animated from 0 to 1: drawn by
// the device's tweening where the scene allows morphing.
TEST_F(SceneCompilerTest, MorphTargetTweensOnTheDevice) {
  gltfw::Model model = CameraAndQuad(0.0f, RedTexture());
  model.meshes[0].targets = {{3, 0, 0, 3, 0, 0, 3, 0, 0, 3, 0, 0}};
  model.meshes[0].targetWeights = {0};
  model.animations = {{"shift", {{1, "weights", {0.0f, 1.0f}, {0, 1}}}}};
  CompileModel(model);
  auto scene = LoadShowScene();
  scene->SetFlags(0x04);
  const auto start = Draw(*scene, 0);
  EXPECT_TRUE(Near(At(start, Column(-0.5f), Row(0)), kRed, 4));
  EXPECT_TRUE(Near(At(start, Column(3), Row(0)), kBlack, 4));
  const auto shifted = Draw(*scene, 30);
  EXPECT_TRUE(Near(At(shifted, Column(-0.5f), Row(0)), kBlack, 4));
  EXPECT_TRUE(Near(At(shifted, Column(3), Row(0)), kRed, 4));
}

TEST_F(SceneCompilerTest, ModelWithoutCameraOrLightsIsFramedAndLit) {
  gltfw::Model model;
  model.materials = {{"red", {1, 0, 0, 1}, "", false}};
  model.meshes = {QuadMesh(0)};
  gltfw::Node quad = NodeAt("quadnode", 50, 20, -30);  // anywhere: the camera finds it
  quad.mesh = 0;
  model.nodes = {quad};
  model.roots = {0};
  scenec::Options options;
  options.scale = 6.0f;  // the quad's sphere then lies beyond the show's near plane
  const scenec::Compiled compiled = CompileModel(model, options);
  EXPECT_NE(std::find(compiled.notes.begin(), compiled.notes.end(),
                      "no camera: added one framing the model, looking along +z, the model being flat"),
            compiled.notes.end());
  EXPECT_NE(std::find(compiled.notes.begin(), compiled.notes.end(),
                      "no lights: added a white point light behind the camera"),
            compiled.notes.end());
  auto scene = LoadShowScene();
  BeginFrame();
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);  // as a lit scene slot draws
  scene->Render(0);
  const auto frame = EndFrame();
  // Lit head-on by the light at the camera: red, its strength set by the light's distance.
  EXPECT_GT(d3dtest::Red(At(frame, 32, 32)), 100) << std::hex << At(frame, 32, 32);
  EXPECT_LT(d3dtest::Green(At(frame, 32, 32)), 8);
  EXPECT_TRUE(Near(At(frame, 2, 32), kBlack, 4));   // the frame is wider than the quad
  EXPECT_TRUE(Near(At(frame, 32, 2), kBlack, 4));   // and taller
}

// A model drawn through its own camera and lit by the light added there, changed in ways that
// leave its picture as it was: the quad under a scaled, turned or mirrored node whose mesh
// undoes it, or the whole model (camera included) in other units. Each is drawn (back faces
// culled) like the plain model: the same pixels, as brightly lit, with the notes saying what
// the compiler did.
TEST_F(SceneCompilerTest, ScaledModelsDrawLikeTheirUnscaledSelves) {
  const gltfw::Material red = {"red", {1, 0, 0, 1}, "", false};
  const auto reference = [&] {
    CompileModel(CameraAndQuad(0.0f, red));
    auto scene = LoadShowScene();
    return DrawLit(*scene, 0, true);
  }();
  ASSERT_GT(d3dtest::Red(At(reference, Column(0), Row(0))), 100);

  // The quad's mesh taken through a linear map (its positions by m, its normals by the inverse
  // transpose), and its faces turned when m mirrors.
  const auto mapMesh = [](gltfw::Mesh& mesh, const aiMatrix3x3& m) {
    aiMatrix3x3 normals = m;
    normals.Inverse().Transpose();
    for (size_t i = 0; i < mesh.positions.size(); i += 3) {
      const aiVector3D p = m * aiVector3D(mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]);
      aiVector3D n = normals * aiVector3D(mesh.normals[i], mesh.normals[i + 1], mesh.normals[i + 2]);
      n.Normalize();
      for (int k = 0; k < 3; ++k) mesh.positions[i + size_t(k)] = p[unsigned(k)], mesh.normals[i + size_t(k)] = n[unsigned(k)];
    }
    if (m.Determinant() < 0)
      for (size_t i = 0; i < mesh.indices.size(); i += 3) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
  };
  // The node gets scale s and rotation q; the mesh is given the inverse.
  const auto underNode = [&](gltfw::Model& m, const aiVector3D& s, const aiQuaternion& q) {
    m.nodes[1].scale = {s.x, s.y, s.z};
    m.nodes[1].rotation = {q.x, q.y, q.z, q.w};
    aiMatrix3x3 undo = aiMatrix3x3(q.GetMatrix()) * aiMatrix3x3(s.x, 0, 0, 0, s.y, 0, 0, 0, s.z);
    mapMesh(m.meshes[0], undo.Inverse());
  };
  // Everything in units of size u: the mesh and the camera's place.
  const auto inUnits = [&](gltfw::Model& m, float u) {
    mapMesh(m.meshes[0], aiMatrix3x3(1 / u, 0, 0, 0, 1 / u, 0, 0, 0, 1 / u));
    m.nodes[2].translation[2] /= u;
  };
  struct Case {
    const char* name;
    std::function<void(gltfw::Model&)> change;
    std::vector<std::string> options;
    std::string note;  // a note that must be given ("" for none about scale)
    bool lit;
  };
  const aiQuaternion quarterTurn(aiVector3D(0, 0, 1), kPi / 2);
  const Case cases[] = {
      {"x100 node", [&](gltfw::Model& m) { underNode(m, {100, 100, 100}, {}); }, {}, "", true},
      {"x0.01 node", [&](gltfw::Model& m) { underNode(m, {0.01f, 0.01f, 0.01f}, {}); }, {}, "", true},
      {"turned non-uniform node", [&](gltfw::Model& m) { underNode(m, {4, 0.5f, 1}, quarterTurn); }, {}, "", true},
      {"mirrored node", [&](gltfw::Model& m) { underNode(m, {-1, 1, 1}, {}); }, {}, "", true},
      {"file in hundredths, camera 0.1 away", [&](gltfw::Model& m) { inUnits(m, 100); }, {},
       "so the model lies beyond the near plane (5 units)", true},
      {"camera 1580 units away", [&](gltfw::Model& m) { inUnits(m, 1 / 158.0f); }, {},
       "so the model lies inside the lights' reach (500 units)", true},
      {"camera 1580 units away, units kept", [&](gltfw::Model& m) { inUnits(m, 1 / 158.0f); }, {"--scale", "1"},
       "camera \"camnode\": parts of the model lie beyond the lights' reach (500 units) and stay dark; --camera frame "
       "frames the model instead",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gltfw::Model model = CameraAndQuad(0.0f, red);
    c.change(model);
    ASSERT_TRUE(gltfw::WriteGltf("model.gltf", model));
    std::vector<std::string> args = {"model.gltf", "-o", "show"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::ostringstream out, err;
    ASSERT_EQ(SceneMain(args, out, err), 0) << err.str();
    if (c.note.empty())
      EXPECT_EQ(err.str().find("scale"), std::string::npos) << err.str();
    else
      EXPECT_NE(err.str().find(c.note), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("shear"), std::string::npos) << err.str();
    auto scene = LoadShowScene();
    const auto frame = DrawLit(*scene, 0, true);
    for (float x : {0.0f, 0.7f, -0.7f, 1.6f, -1.6f})
      for (float y : {0.0f, 0.7f, -0.7f, 1.6f}) {
        SCOPED_TRACE(::testing::Message() << "at " << x << ", " << y);
        const uint32_t want = reference[size_t(Row(y) * kWidth + Column(x))];
        EXPECT_TRUE(Near(At(frame, Column(x), Row(y)), c.lit ? want : (want & 0xFF000000u), c.lit ? 12 : 4))
            << std::hex << At(frame, Column(x), Row(y)) << " vs " << want;
      }
  }
}

// A model without a camera, compiled with the README's command and no options: whatever its
// size, lying or standing, moving or skinned, the added camera shows all of it, lit, inside the
// picture, at the start and at the end of its animation.
TEST_F(SceneCompilerTest, ModelsWithoutCameraAreFramedWholeAndLit) {
  const auto quad = [](float size, const aiQuaternion& turn) {
    gltfw::Model m;
    m.materials = {{"red", {1, 0, 0, 1}, "", false}};
    m.meshes = {QuadMesh(0)};
    gltfw::Node node = NodeAt("quadnode", 0, 0, 0);
    node.mesh = 0;
    node.scale = {size / 2, size / 2, size / 2};
    node.rotation = {turn.x, turn.y, turn.z, turn.w};
    m.nodes = {node};
    m.roots = {0};
    return m;
  };
  struct Case {
    const char* name;
    gltfw::Model model;
    std::string note;
  };
  std::vector<Case> cases = {
      {"1-unit quad", quad(1, {}), "scaled by "},
      {"1000-unit quad", quad(1000, {}), "scaled by "},
      {"20-unit quad", quad(20, {}), "no camera: added one framing the model, looking along +z, the model being flat"},
      {"quad lying face up", quad(1, aiQuaternion(aiVector3D(1, 0, 0), -kPi / 2)), "looking along -y, the model being flat"},
      {"quad lying face down", quad(1, aiQuaternion(aiVector3D(1, 0, 0), kPi / 2)), "looking along +y, the model being flat"},
      {"quad standing sideways", quad(1, aiQuaternion(aiVector3D(0, 1, 0), kPi / 2)), "looking along -x, the model being flat"},
  };
  // A quad that slides 6 of its widths to the right over a second, and one whose skin's joint
  // carries it as far: the frame holds both ends.
  cases.push_back({"sliding quad", quad(2, {}), ""});
  cases.back().model.animations = {{"slide", {{0, "translation", {0.0f, 1.0f}, {0, 0, 0, 12, 0, 0}}}}};
  cases.push_back({"skinned quad", quad(2, {}), ""});
  {
    gltfw::Model& m = cases.back().model;
    m.meshes[0].joints = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    m.meshes[0].weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gltfw::Skin skin;
    skin.joints = {1, 2};
    skin.inverseBinds = identity;
    skin.inverseBinds.insert(skin.inverseBinds.end(), identity.begin(), identity.end());
    m.skins = {skin};
    m.nodes[0].skin = 0;
    m.nodes.push_back(NodeAt("hip", 0, 0, 0));
    m.nodes.push_back(NodeAt("hand", 0, 0, 0));
    m.roots = {0, 1, 2};
    m.animations = {{"reach", {{2, "translation", {0.0f, 1.0f}, {0, 0, 0, 12, 0, 0}}}}};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(gltfw::WriteGltf("model.gltf", c.model));
    std::ostringstream out, err;
    ASSERT_EQ(SceneMain({"model.gltf", "-o", "show"}, out, err), 0) << err.str();
    EXPECT_NE(err.str().find(c.note), std::string::npos) << err.str();
    auto scene = LoadShowScene();
    for (float frame : {0.0f, float(scene->frameCount)}) {
      const Picture p = Look(DrawLit(*scene, frame), kWidth, kHeight);
      SCOPED_TRACE(::testing::Message() << "frame " << frame << ": " << p);
      EXPECT_GE(p.covered, kWidth * kHeight / (scene->frameCount ? 60 : 5));
      EXPECT_GE(p.brightness, 100.0f);
      EXPECT_EQ(p.onEdge, 0);
    }
  }
}

// A 3DS target camera, written here chunk by chunk: 10 units in front of a 2 x 2 quad (the file's
// z is up), looking at it with a lens whose picture is as tall as the glTF cameras above. The
// scene's camera stands and looks where the file says.
std::vector<uint8_t> Chunk(uint16_t id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c = {uint8_t(id), uint8_t(id >> 8)};
  const uint32_t length = uint32_t(body.size() + 6);
  for (int i = 0; i < 4; ++i) c.push_back(uint8_t(length >> (8 * i)));
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

template <class... Parts>
std::vector<uint8_t> Join(const Parts&... parts) {
  std::vector<uint8_t> all;
  (all.insert(all.end(), parts.begin(), parts.end()), ...);
  return all;
}

std::vector<uint8_t> Bytes(std::initializer_list<float> floats) {
  std::vector<uint8_t> b;
  for (float f : floats) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(bits >> (8 * i)));
  }
  return b;
}

std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> b;
  for (uint16_t w : words) b.push_back(uint8_t(w)), b.push_back(uint8_t(w >> 8));
  return b;
}

std::vector<uint8_t> Named(const std::string& name) { return std::vector<uint8_t>(name.c_str(), name.c_str() + name.size() + 1); }

TEST_F(SceneCompilerTest, ThreeDsTargetCameraLooksWhereTheFileSays) {
  // The quad in the file's x-z plane, facing -y, towards the camera at (0, -10, 0).
  const auto quad = Chunk(0x4000, Join(Named("quad"),
                                       Chunk(0x4100, Join(Chunk(0x4110, Join(Words({4}), Bytes({-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1}))),
                                                          Chunk(0x4120, Words({2, 0, 1, 2, 0, 0, 2, 3, 0}))))));
  const auto camera = Chunk(0x4000, Join(Named("cam"), Chunk(0x4700, Bytes({0, -10, 0, 0, 0, 0, 0, 27}))));
  ASSERT_TRUE(testsupport::WriteFile("model.3ds", Chunk(0x4D4D, Chunk(0x3D3D, Join(quad, camera)))));
  std::ostringstream out, err;
  ASSERT_EQ(SceneMain({"model.3ds", "-o", "show", "--name", "model"}, out, err), 0) << err.str();
  auto scene = LoadShowScene();
  const auto frame = DrawLit(*scene, 0);
  EXPECT_GT(std::max(d3dtest::Red(At(frame, Column(0), Row(0))), d3dtest::Green(At(frame, Column(0), Row(0)))), 40)
      << err.str();
  for (float x : {0.7f, -0.7f}) EXPECT_FALSE(Near(At(frame, Column(x), Row(x)), kBlack, 8)) << x;
  for (float x : {1.4f, -1.4f}) {
    EXPECT_TRUE(Near(At(frame, Column(x), Row(0)), kBlack, 4)) << x;  // 10 units away, not 20
    EXPECT_TRUE(Near(At(frame, Column(0), Row(x)), kBlack, 4)) << x;
  }
}

// The camera chunks read back as written; a damaged file (cut anywhere, or any byte spoilt) gives
// only cameras read whole, never a read outside the file.
TEST(FileCameras, ReadWholeOrNotAtAll) {
  const auto camera = [](const std::string& name, float x) {
    return Chunk(0x4000, Join(Named(name), Chunk(0x4700, Bytes({x, -10, 2, 0, 0, 1, 5, 27}))));
  };
  const auto file = Chunk(0x4D4D, Chunk(0x3D3D, Join(camera("one", 1), camera("two", 2))));
  const auto cameras = scenec::ReadFileCameras(file);
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(cameras[1].name, "two");
  EXPECT_FLOAT_EQ(cameras[1].position[0], 2);
  EXPECT_FLOAT_EQ(cameras[1].position[2], 2);
  EXPECT_FLOAT_EQ(cameras[1].target[2], 1);
  EXPECT_FLOAT_EQ(cameras[1].bank, 5);
  EXPECT_FLOAT_EQ(cameras[1].lens, 27);
  for (size_t cut = 0; cut < file.size(); ++cut) {
    const std::vector<uint8_t> part(file.begin(), file.begin() + std::ptrdiff_t(cut));
    EXPECT_TRUE(scenec::ReadFileCameras(part).empty()) << cut;  // the outer lengths no longer fit
  }
  for (size_t at = 0; at < file.size(); ++at) {
    std::vector<uint8_t> spoilt = file;
    spoilt[at] ^= 0xA5;
    EXPECT_LE(scenec::ReadFileCameras(spoilt).size(), 2u) << at;
  }
}

// Other formats through the same road. Collada: the camera's whole horizontal angle of 67.38
// degrees at the aspect 4:3 is the vertical angle whose half has tangent 0.5, as in the glTF
// tests; the quad is red by its material colour, lit by the light added at the camera.
TEST_F(SceneCompilerTest, ColladaCameraAndMaterialColour) {
  testsupport::WriteText("model.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_cameras><camera id="cam" name="cam"><optics><technique_common><perspective>
    <xfov>67.38</xfov><aspect_ratio>1.3333333</aspect_ratio><znear>0.1</znear><zfar>100</zfar>
  </perspective></technique_common></optics></camera></library_cameras>
  <library_effects><effect id="red-fx"><profile_COMMON><technique sid="common"><lambert>
    <diffuse><color>1 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect></library_effects>
  <library_materials><material id="red" name="red"><instance_effect url="#red-fx"/></material></library_materials>
  <library_geometries><geometry id="quad" name="quad"><mesh>
    <source id="pos"><float_array id="pos-array" count="12">-1 1 0 1 1 0 1 -1 0 -1 -1 0</float_array>
      <technique_common><accessor source="#pos-array" count="4" stride="3"><param name="X" type="float"/>
      <param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
    <vertices id="vtx"><input semantic="POSITION" source="#pos"/></vertices>
    <triangles material="red" count="2"><input semantic="VERTEX" source="#vtx" offset="0"/><p>0 2 1 0 3 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="Scene" name="Scene">
    <node id="quadnode" name="quadnode"><translate>2 0 0</translate><instance_geometry url="#quad">
      <bind_material><technique_common><instance_material symbol="red" target="#red"/></technique_common>
      </bind_material></instance_geometry></node>
    <node id="camnode" name="camnode"><translate>0 0 10</translate><instance_camera url="#cam"/></node>
  </visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>)");
  std::ostringstream out, err;
  ASSERT_EQ(SceneMain({"model.dae", "-o", "show"}, out, err), 0) << err.str();
  auto scene = LoadShowScene();
  BeginFrame();
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  scene->Render(0);
  const auto frame = EndFrame();
  EXPECT_GT(d3dtest::Red(At(frame, Column(2), Row(0))), 100);
  EXPECT_TRUE(Near(At(frame, Column(3.6f), Row(0)), kBlack, 4));
  EXPECT_TRUE(Near(At(frame, Column(0.4f), Row(0)), kBlack, 4));
  EXPECT_TRUE(Near(At(frame, Column(2), Row(1.6f)), kBlack, 4));
}

// OBJ with its MTL: texture coordinates counted from the bottom, the texture found beside the
// model; no camera, so the added one frames the quad.
TEST_F(SceneCompilerTest, ObjWithMaterialLibraryAndTexture) {
  std::vector<uint32_t> pixels(16 * 16);
  for (int i = 0; i < 256; ++i) pixels[size_t(i)] = i < 128 ? kGreen : kBlue;
  testsupport::WriteFile("models/halves.png", fixtures::PngRgba(16, 16, pixels));
  testsupport::WriteText("models/quad.mtl", "newmtl halves\nKd 1 1 1\nmap_Kd D:\\maps\\halves.png\n");
  testsupport::WriteText("models/quad.obj",
                         "mtllib quad.mtl\nv -1 1 0\nv 1 1 0\nv 1 -1 0\nv -1 -1 0\n"
                         "vt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\nvn 0 0 1\nusemtl halves\n"
                         "f 1/1/1 3/3/1 2/2/1\nf 1/1/1 4/4/1 3/3/1\n");
  std::ostringstream out, err;
  ASSERT_EQ(SceneMain({"models/quad.obj", "-o", "show", "--name", "model", "--scale", "6"}, out, err), 0)
      << err.str();
  EXPECT_TRUE(fs::exists("show/data/model_0.bmp"));
  auto scene = LoadShowScene();
  const auto frame = Draw(*scene, 0);
  EXPECT_TRUE(Near(At(frame, 32, 22), kGreen, 4));
  EXPECT_TRUE(Near(At(frame, 32, 42), kBlue, 4));
}

// A failure writes nothing; a failed write takes away what it had put in place.
TEST_F(SceneCompilerTest, OutputIsWholeOrNothing) {
  testsupport::WriteText("broken.gltf", "{\"asset\":{\"version\":\"2.0\"},\"nodes\":[{\"mesh\":7}]");
  scenec::Options options;
  options.model = "broken.gltf";
  options.outDir = "out";
  EXPECT_FALSE(scenec::Compile(options).ok);
  std::ostringstream out, err;
  EXPECT_EQ(SceneMain({"broken.gltf", "-o", "out"}, out, err), 1);
  EXPECT_FALSE(fs::exists("out"));
  EXPECT_EQ(SceneMain({"model.gltf", "-o", "out", "--name", "../escape"}, out, err), 1);
  EXPECT_EQ(SceneMain({"model.gltf"}, out, err), 2);
  EXPECT_EQ(SceneMain({"--help"}, out, err), 0);
  EXPECT_NE(out.str().find("usage: demo-scene MODEL -o OUTDIR"), std::string::npos);

  // The scene's place is taken by a folder: the texture written before it is removed again.
  std::vector<uint32_t> pixels(4, kGreen);
  testsupport::WriteFile("g.png", fixtures::PngRgba(2, 2, pixels));
  ASSERT_TRUE(gltfw::WriteGltf("model.gltf", CameraAndQuad(0, {"tex", {1, 1, 1, 1}, "g.png", false})));
  fs::create_directories("out/data/model.trv/x");
  options.model = "model.gltf";
  const scenec::Compiled compiled = scenec::Compile(options);
  ASSERT_TRUE(compiled.ok);
  std::string error;
  EXPECT_FALSE(scenec::WriteOutput(options, compiled, error));
  EXPECT_FALSE(fs::exists("out/data/model_0.bmp"));
  EXPECT_FALSE(fs::exists("out/model.txt"));
  for (const auto& entry : fs::recursive_directory_iterator("out"))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();  // no temporary files left
}

// ---- Conversion of scenes built in code ------------------------------------------------------

// An Assimp scene: a root node with the given children, meshes and materials (one grey material).
struct SceneBuilder {
  std::unique_ptr<aiScene> scene = std::make_unique<aiScene>();
  SceneBuilder() {
    scene->mRootNode = new aiNode("root");
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
  }
  aiNode* AddNode(aiNode* parent, const std::string& name, const aiMatrix4x4& transform) {
    auto* n = new aiNode(name);
    n->mTransformation = transform;
    parent->addChildren(1, &n);
    return n;
  }
  void SetMeshes(std::vector<aiMesh*> meshes) {
    scene->mNumMeshes = unsigned(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
  }
  static void Attach(aiNode* node, std::vector<unsigned> meshes) {
    node->mNumMeshes = unsigned(meshes.size());
    node->mMeshes = new unsigned[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), node->mMeshes);
  }
  // A grid of n x n quads (triangles), vertices (x, y, 0).
  static aiMesh* Grid(int n, const std::string& name) {
    auto* m = new aiMesh;
    m->mName = name;
    m->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    m->mNumVertices = unsigned((n + 1) * (n + 1));
    m->mVertices = new aiVector3D[m->mNumVertices];
    m->mNormals = new aiVector3D[m->mNumVertices];
    for (int y = 0, i = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x, ++i) m->mVertices[i] = aiVector3D(float(x), float(y), 0), m->mNormals[i] = {0, 0, 1};
    m->mNumFaces = unsigned(2 * n * n);
    m->mFaces = new aiFace[m->mNumFaces];
    for (int y = 0, f = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const unsigned a = unsigned(y * (n + 1) + x), b = a + 1, c = a + unsigned(n) + 2, d = a + unsigned(n) + 1;
        for (auto corners : {std::array<unsigned, 3>{a, b, c}, std::array<unsigned, 3>{a, c, d}}) {
          m->mFaces[f].mNumIndices = 3;
          m->mFaces[f++].mIndices = new unsigned[3]{corners[0], corners[1], corners[2]};
        }
      }
    return m;
  }
  scenec::Compiled Convert(float fps = 30.0f) {
    scenec::Options options;
    options.fps = fps;
    options.scale = 1.0f;
    scenec::ModelFacts facts;
    facts.name = "m";
    scenec::Compiled out;
    scenec::ConvertScene(*scene, options, facts, out);
    return out;
  }
};

aiMatrix4x4 Compose(const aiVector3D& t, const aiQuaternion& r, const aiVector3D& s = {1, 1, 1}) { return {s, r, t}; }

// The engine's world matrix for a model's world matrix: mirrored in z and transposed.
ZQX_CMatrix Expected(aiMatrix4x4 m) {
  ZQX_CMatrix e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e.m[c][r] = m[r][c] * ((r == 2) != (c == 2) ? -1.0f : 1.0f);
  return e;
}

::testing::AssertionResult MatrixNear(const ZQX_CMatrix& a, const ZQX_CMatrix& b, float tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance)
        return ::testing::AssertionFailure() << "element " << r << "," << c << ": " << a.m[r][c] << " vs " << b.m[r][c];
  return ::testing::AssertionSuccess();
}

TEST(SceneConversion, NodeHierarchyAndRotationsFollowTheModel) {
  SceneBuilder b;
  const aiQuaternion tilt(aiVector3D(1, 0, 0), 0.5f);
  aiNode* arm = b.AddNode(b.scene->mRootNode, "arm", Compose({1, 2, 3}, aiQuaternion(aiVector3D(0, 1, 0), 0.3f), {2, 2, 2}));
  aiNode* hand = b.AddNode(arm, "hand", Compose({0, 4, -1}, tilt));
  // The arm turns about y from 0 to 270 degrees over 3 seconds (keys every second) and moves.
  auto* anim = new aiAnimation;
  anim->mTicksPerSecond = 1.0;
  anim->mDuration = 3.0;
  anim->mNumChannels = 1;
  anim->mChannels = new aiNodeAnim*[1];
  auto* ch = anim->mChannels[0] = new aiNodeAnim;
  ch->mNodeName = "arm";
  ch->mNumPositionKeys = 2;
  ch->mPositionKeys = new aiVectorKey[2]{{0.0, {1, 2, 3}}, {3.0, {4, 2, 0}}};
  ch->mNumRotationKeys = 4;
  ch->mRotationKeys = new aiQuatKey[4];
  for (int k = 0; k < 4; ++k) ch->mRotationKeys[k] = {double(k), aiQuaternion(aiVector3D(0, 1, 0), k * kPi / 2)};
  ch->mNumScalingKeys = 1;
  ch->mScalingKeys = new aiVectorKey[1]{{0.0, {2, 2, 2}}};
  b.scene->mNumAnimations = 1;
  b.scene->mAnimations = new aiAnimation*[1]{anim};

  b.SetMeshes({SceneBuilder::Grid(1, "palm")});
  SceneBuilder::Attach(hand, {0});
  const scenec::Compiled c = b.Convert(10.0f);
  EXPECT_EQ(c.scene.frameCount, 30u);
  const ZQX_ObjectDesc* palm = nullptr;
  for (const ZQX_ObjectDesc& o : c.scene.objects)
    if (o.type == ZQX_OBJECT_SEGMENTED_MESH) palm = &o;
  ASSERT_NE(palm, nullptr);
  // At a model key, and between keys (where the model turns linearly), the engine's matrices
  // are the model's rotations and translations, mirrored, and the palm's vertices (which carry
  // the arm's scale of 2) land where the model puts them.
  for (float seconds : {0.0f, 1.0f, 1.5f, 2.25f, 3.0f}) {
    SCOPED_TRACE(seconds);
    aiQuaternion r;
    aiQuaternion::Interpolate(r, ch->mRotationKeys[int(seconds) % 4].mValue,
                              ch->mRotationKeys[std::min(3, int(seconds) + 1)].mValue, seconds - std::floor(seconds));
    const aiVector3D at = aiVector3D(1, 2, 3) + seconds / 3.0f * aiVector3D(3, 0, -3);
    const auto worlds = Worlds(c.scene, seconds * 10.0f);
    EXPECT_TRUE(MatrixNear(worlds.at("arm"), Expected(Compose(at, r)), 2e-3f));
    const aiMatrix4x4 handWorld = Compose(at, r, {2, 2, 2}) * hand->mTransformation;
    for (const ZQX_MeshVertex& v : palm->mesh.vertices) {
      const ZQX_CVector drawn = ZQX_CVector(v.position).Transform(worlds.at("hand"));
      const aiVector3D model = handWorld * aiVector3D(v.position[0] / 2, v.position[1] / 2, -v.position[2] / 2);
      EXPECT_NEAR(drawn.x, model.x, 2e-3f);
      EXPECT_NEAR(drawn.y, model.y, 2e-3f);
      EXPECT_NEAR(drawn.z, -model.z, 2e-3f);
      const ZQX_CVector normal = ZQX_CVector(v.normal).Transform(worlds.at("hand")) - ZQX_CVector().Transform(worlds.at("hand"));
      EXPECT_NEAR(normal.Length(), 1.0f, 1e-3f);  // lit as brightly as the model
    }
  }
}

TEST(SceneConversion, SkinsKeepFourWeightsRenormalised) {
  SceneBuilder b;
  aiMesh* mesh = SceneBuilder::Grid(1, "skin");
  // Vertex 0 hangs on five bones (weights 0.3, 0.25, 0.2, 0.15, 0.1), vertex 1 on one.
  mesh->mNumBones = 5;
  mesh->mBones = new aiBone*[5];
  const float weights[5] = {0.1f, 0.3f, 0.15f, 0.25f, 0.2f};
  for (unsigned i = 0; i < 5; ++i) {
    auto* bone = mesh->mBones[i] = new aiBone;
    bone->mName = "bone" + std::to_string(i);
    bone->mOffsetMatrix = Compose({0, 0, float(i)}, aiQuaternion());
    bone->mNumWeights = i == 0 ? 2 : 1;
    bone->mWeights = new aiVertexWeight[bone->mNumWeights];
    bone->mWeights[0] = {0, weights[i]};
    if (i == 0) bone->mWeights[1] = {1, 1.0f};
    b.AddNode(b.scene->mRootNode, bone->mName.C_Str(), aiMatrix4x4());
  }
  b.SetMeshes({mesh});
  SceneBuilder::Attach(b.AddNode(b.scene->mRootNode, "body", aiMatrix4x4()), {0});
  const scenec::Compiled c = b.Convert();

  const ZQX_ObjectDesc* skin = nullptr;
  for (const ZQX_ObjectDesc& o : c.scene.objects)
    if (o.type == ZQX_OBJECT_SKIN) skin = &o;
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->mesh.boneCount, 5u);
  // The skin's vertices by their model position (x, y).
  auto at = [&](float x, float y) {
    for (const ZQX_SkinVertexDesc& v : skin->mesh.skinVertices)
      if (v.position[0] == x && v.position[1] == y) return v;
    ADD_FAILURE() << "no vertex at " << x << ", " << y;
    return ZQX_SkinVertexDesc{};
  };
  const ZQX_SkinVertexDesc v0 = at(0, 0);
  // Kept: bones 2, 4, 5, 3 (1-based) with 0.3, 0.25, 0.2, 0.15 out of 0.9.
  EXPECT_EQ(v0.matrixIndices, 2u | 4u << 8 | 5u << 16 | 3u << 24);
  EXPECT_NEAR(v0.weight[0], 0.3f / 0.9f, 1e-5);
  EXPECT_NEAR(v0.weight[1], 0.25f / 0.9f, 1e-5);
  EXPECT_NEAR(v0.weight[2], 0.2f / 0.9f, 1e-5);
  const ZQX_SkinVertexDesc v1 = at(1, 0);
  EXPECT_EQ(v1.matrixIndices, 1u);
  EXPECT_FLOAT_EQ(v1.weight[0], 1.0f);
  // A vertex no bone holds follows the skin's own matrix.
  EXPECT_EQ(at(1, 1).matrixIndices, 0u);
  EXPECT_FLOAT_EQ(at(1, 1).weight[0], 1.0f);
  bool noted = false;
  for (const std::string& n : c.notes) noted |= n.find("more than 4 bone weights") != std::string::npos;
  EXPECT_TRUE(noted);
  // Every bone has its record, with the offset matrix mirrored: z of bone 3's offset is -2.
  int bones = 0;
  for (const ZQX_KeyframerDesc& k : c.scene.keyframers) {
    if (k.kind != ZQX_NODE_BONE) continue;
    ++bones;
    EXPECT_EQ(k.object, skin->name);
    EXPECT_FLOAT_EQ(k.boneMatrix.m[3][2], -float(k.boneIndex - 1));
  }
  EXPECT_EQ(bones, 5);
}

TEST(SceneConversion, MaterialsKeepColourAndOpacityAsBlending) {
  SceneBuilder b;
  aiMaterial* m = b.scene->mMaterials[0];
  const aiString name("glass");
  const aiColor3D colour(0.2f, 0.4f, 0.6f);
  const float opacity = 0.5f;
  m->AddProperty(&name, AI_MATKEY_NAME);
  m->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
  m->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
  const aiString texture("nothere.png");
  m->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
  b.SetMeshes({SceneBuilder::Grid(1, "pane")});
  SceneBuilder::Attach(b.scene->mRootNode, {0});
  const scenec::Compiled c = b.Convert();
  ASSERT_EQ(c.scene.materials.size(), 1u);
  const ZQX_MaterialDesc& glass = c.scene.materials[0];
  EXPECT_EQ(glass.name, "glass");
  EXPECT_EQ(glass.flags, 0x004u | ZQX_MATERIAL_UNTEXTURED);  // blended; its texture is missing
  EXPECT_FLOAT_EQ(glass.alpha, 0.5f);
  EXPECT_FLOAT_EQ(glass.green, 0.4f);
  bool noted = false;
  for (const std::string& n : c.notes) noted |= n == "material \"glass\": texture \"nothere.png\" is missing; drawn in its colour";
  EXPECT_TRUE(noted);
  for (const ZQX_ObjectDesc& o : c.scene.objects) {
    if (o.type == ZQX_OBJECT_SEGMENTED_MESH) {
      EXPECT_EQ(o.mesh.segments.at(0).material, "glass");
    }
  }
}

TEST(SceneConversion, LargeMeshesSplitAtSixteenBitIndices) {
  SceneBuilder b;
  b.SetMeshes({SceneBuilder::Grid(300, "big")});  // 90601 vertices, 180000 triangles
  SceneBuilder::Attach(b.scene->mRootNode, {0});
  const scenec::Compiled c = b.Convert();
  size_t meshes = 0, triangles = 0;
  for (const ZQX_ObjectDesc& o : c.scene.objects) {
    if (o.type != ZQX_OBJECT_SEGMENTED_MESH) continue;
    ++meshes;
    EXPECT_LE(o.mesh.vertices.size(), scenec::kMaxMeshVertices);
    triangles += o.mesh.primitiveCount;
    for (uint16_t i : o.mesh.indices) ASSERT_LT(i, o.mesh.vertices.size());
  }
  EXPECT_EQ(meshes, 2u);
  EXPECT_EQ(triangles, 180000u);
}

TEST(SceneConversion, AnimatedMorphTargetsBecomeShapesAndAMorphTrack) {
  SceneBuilder b;
  aiMesh* mesh = SceneBuilder::Grid(1, "face");
  mesh->mNumAnimMeshes = 1;
  mesh->mAnimMeshes = new aiAnimMesh*[1]{new aiAnimMesh};
  mesh->mAnimMeshes[0]->mNumVertices = mesh->mNumVertices;
  mesh->mAnimMeshes[0]->mVertices = new aiVector3D[mesh->mNumVertices];
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) mesh->mAnimMeshes[0]->mVertices[v] = mesh->mVertices[v] + aiVector3D(0, 0, 2);
  b.SetMeshes({mesh});
  SceneBuilder::Attach(b.AddNode(b.scene->mRootNode, "head", aiMatrix4x4()), {0});
  auto* anim = new aiAnimation;
  anim->mTicksPerSecond = 1.0;
  anim->mDuration = 2.0;
  anim->mNumMorphMeshChannels = 1;
  anim->mMorphMeshChannels = new aiMeshMorphAnim*[1]{new aiMeshMorphAnim};
  aiMeshMorphAnim* morph = anim->mMorphMeshChannels[0];
  morph->mName = "head";
  morph->mNumKeys = 3;
  morph->mKeys = new aiMeshMorphKey[3];
  const double w[3] = {0.0, 0.5, 0.0};
  for (int k = 0; k < 3; ++k) {
    morph->mKeys[k].mTime = k;
    morph->mKeys[k].mNumValuesAndWeights = 1;
    morph->mKeys[k].mValues = new unsigned[1]{0};
    morph->mKeys[k].mWeights = new double[1]{w[k]};
  }
  b.scene->mNumAnimations = 1;
  b.scene->mAnimations = new aiAnimation*[1]{anim};
  const scenec::Compiled c = b.Convert(10.0f);

  const ZQX_KeyframerDesc* node = nullptr;
  for (const ZQX_KeyframerDesc& k : c.scene.keyframers)
    if (k.flags & ZQX_NODE_MORPH) node = &k;
  ASSERT_NE(node, nullptr);
  ASSERT_EQ(node->morph.size(), 3u);
  EXPECT_EQ(node->morph[0].mesh, node->morph[2].mesh);  // the same weights share one shape
  EXPECT_FLOAT_EQ(node->morph[1].time, 10.0f);
  std::map<std::string, const ZQX_ObjectDesc*> objects;
  for (const ZQX_ObjectDesc& o : c.scene.objects) objects[o.name] = &o;
  EXPECT_EQ(objects.at(node->object)->mesh.morphable, 1u);
  const ZQX_ObjectDesc* half = objects.at(node->morph[1].mesh);
  EXPECT_EQ(half->mesh.hidden, 1u);
  EXPECT_FLOAT_EQ(half->mesh.vertices.at(0).position[2], -1.0f);  // half of +2, mirrored
  EXPECT_FLOAT_EQ(objects.at(node->morph[0].mesh)->mesh.vertices.at(0).position[2], 0.0f);
  bool noted = false;
  for (const std::string& n : c.notes) noted |= n.find("its morph does not play in a scene slot") != std::string::npos;
  EXPECT_TRUE(noted);
}

// Scale keys: a scale that only holds (100 at every key) is baked like a static one; one that
// changes stays on the record, relative to its first key, and is said to change the lighting.
TEST(SceneConversion, ScaleKeysThatChangeStayOnTheRecord) {
  for (const bool grows : {false, true}) {
    SCOPED_TRACE(grows);
    SceneBuilder b;
    b.SetMeshes({SceneBuilder::Grid(1, "tile")});
    SceneBuilder::Attach(b.AddNode(b.scene->mRootNode, "plinth", aiMatrix4x4()), {0});
    auto* anim = new aiAnimation;
    anim->mTicksPerSecond = 1.0;
    anim->mDuration = 1.0;
    anim->mNumChannels = 1;
    anim->mChannels = new aiNodeAnim*[1]{new aiNodeAnim};
    aiNodeAnim* ch = anim->mChannels[0];
    ch->mNodeName = "plinth";
    ch->mNumScalingKeys = 2;
    ch->mScalingKeys = new aiVectorKey[2]{{0.0, {100, 100, 100}}, {1.0, grows ? aiVector3D(200, 200, 200) : aiVector3D(100, 100, 100)}};
    b.scene->mNumAnimations = 1;
    b.scene->mAnimations = new aiAnimation*[1]{anim};
    const scenec::Compiled c = b.Convert(10.0f);
    for (const ZQX_ObjectDesc& o : c.scene.objects)
      if (o.type == ZQX_OBJECT_SEGMENTED_MESH) {
        float top = 0;
        for (const ZQX_MeshVertex& v : o.mesh.vertices) top = std::max(top, v.position[1]);
        EXPECT_FLOAT_EQ(top, 100.0f);  // the tile, 1 unit tall, baked at its first scale
      }
    const auto worlds = Worlds(c.scene, 10.0f);
    EXPECT_NEAR(ZQX_CVector(worlds.at("plinth").m[1][0], worlds.at("plinth").m[1][1], worlds.at("plinth").m[1][2]).Length(),
                grows ? 2.0f : 1.0f, 1e-4f);
    bool noted = false;
    for (const std::string& n : c.notes) noted |= n.find("\"plinth\": its scale is animated") != std::string::npos;
    EXPECT_EQ(noted, grows);
  }
}

// ---- Real models ------------------------------------------------------------------------------

// Models made by others with their own tools (tests/data/models; their sources and licences are in
// the README there), each compiled with no options, as the README's command does, and drawn as a
// lit scene slot draws it at the start and in the middle of its animation: the picture shows the
// model, lit and not washed out, and a model framed by the added camera lies wholly inside it.
struct RealModel {
  const char* file;
  bool ownCamera;  // drawn through the model's own camera, which may crop it
  const char* option = nullptr;  // one more option
};

class RealModelTest : public SceneCompilerTest, public ::testing::WithParamInterface<RealModel> {};

TEST_P(RealModelTest, ConvertsToAVisibleFramedLitPicture) {
  const RealModel& model = GetParam();
  const std::string folder = testsupport::DataPath("models");
  std::ostringstream out, err;
  std::vector<std::string> args = {folder + "/" + model.file, "-o", "show", "--name", "model"};
  if (model.option) args.insert(args.end(), {"--camera", model.option});
  ASSERT_EQ(SceneMain(args, out, err), 0) << err.str();
  auto scene = LoadShowScene();
  ASSERT_NE(scene->activeCamera, nullptr);
  for (float frame : {0.0f, std::floor(scene->frameCount * 0.5f)}) {
    const Picture p = Look(DrawLit(*scene, frame), kWidth, kHeight);
    SCOPED_TRACE(::testing::Message() << "frame " << frame << ": " << p << "\n" << err.str());
    EXPECT_GE(p.covered, kWidth * kHeight / 50);  // visible
    EXPECT_GE(p.brightness, 16.0f);               // lit (a cube with smooth corner normals is dim)
    EXPECT_LE(p.white, p.covered / 4);            // not washed out
    if (!model.ownCamera) {
      EXPECT_EQ(p.onEdge, 0);  // framed
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RealModelTest,
    ::testing::Values(RealModel{"BoxTextured.gltf", false}, RealModel{"BoxTextured.glb", false},
                      RealModel{"AnimatedMorphCube.gltf", false}, RealModel{"Cameras.gltf", true},
                      RealModel{"simple_skin.gltf", false}, RealModel{"quad_skin.glb", false},
                      RealModel{"test1.3ds", false}, RealModel{"RotatingCube.3DS", false},
                      RealModel{"TargetCameraAnim.3ds", true}, RealModel{"CameraRollAnim.3ds", true},
                      RealModel{"TargetCameraAnim.3ds", false, "frame"}, RealModel{"cube_triangulate.dae", false, "frame"},
                      RealModel{"cubes_with_alpha.3DS", false}, RealModel{"fels.3ds", false},
                      RealModel{"cube_with_diffuse_texture.3DS", false}, RealModel{"box_nested_animation.dae", false},
                      RealModel{"cube_triangulate.dae", true}, RealModel{"regr01.dae", false},
                      RealModel{"sphere.dae", false}, RealModel{"ConcavePolygon.dae", false},
                      RealModel{"box.obj", false}, RealModel{"cube_usemtl.obj", false},
                      RealModel{"concave_polygon.obj", false}, RealModel{"box.fbx", false},
                      RealModel{"phong_cube.fbx", false}, RealModel{"test.x", false},
                      RealModel{"test_cube_text.x", false}, RealModel{"cube.ply", false},
                      RealModel{"sphereWithHole.stl", false}),
    [](const ::testing::TestParamInfo<RealModel>& info) {
      std::string name = info.param.file + std::string(info.param.option ? "_camera_frame" : "");
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Files that hold nothing to draw say so.
TEST(RealModelFailures, ModelsWithoutMeshesSayWhy) {
  for (const char* file : {"cameras.dae", "lights.dae"}) {
    std::ostringstream out, err;
    EXPECT_EQ(SceneMain({testsupport::DataPath("models") + "/" + file, "-o", "show"}, out, err), 1);
    EXPECT_NE(err.str().find("the model holds no meshes"), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists("show"));
  }
}

}  // namespace
