// Writes the sample show's 3D scenes with the scene writer, and the engine textures they use:
// "orbit.trv", a turning cube lit by a lamp while the camera glides past, and "disc.trv", a
// spinning disc for a slot with a background image and an overlay.
// Usage: demo-mkscenes FOLDER (the show's data folder)
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"
#include "tools/content/file_output.h"
#include "tools/content/image_files.h"
#include "tools/content/scene_builder.h"
#include "tools/content/scene_writer.h"

namespace {

using scenebuild::AddFace;
using scenebuild::Key;
using scenebuild::LinkSiblings;
using scenebuild::Node;

constexpr float kPi = 3.14159265f;

// A 24-bit BMP of the colour (0xRRGGBB) of each pixel (x, y), y = 0 the top row.
bool WriteBmp24(const std::string& path, int width, int height, const std::function<uint32_t(int, int)>& pixel) {
  const std::vector<uint8_t> bmp = fixtures::Bmp24(width, height, fixtures::Sample(width, height, pixel));
  return !bmp.empty() && content::WriteWholeFile(path, bmp.data(), bmp.size());
}

ZQX_ObjectDesc Cube(const std::string& name, float s, const std::string& material) {
  ZQX_ObjectDesc cube;
  cube.name = name;
  cube.type = ZQX_OBJECT_SEGMENTED_MESH;
  using V = ZQX_CVector;
  AddFace(cube.mesh, {V(-s, s, -s), V(s, s, -s), V(s, -s, -s), V(-s, -s, -s)}, V(0, 0, -1), material);
  AddFace(cube.mesh, {V(s, s, s), V(-s, s, s), V(-s, -s, s), V(s, -s, s)}, V(0, 0, 1), material);
  AddFace(cube.mesh, {V(-s, s, s), V(-s, s, -s), V(-s, -s, -s), V(-s, -s, s)}, V(-1, 0, 0), material);
  AddFace(cube.mesh, {V(s, s, -s), V(s, s, s), V(s, -s, s), V(s, -s, -s)}, V(1, 0, 0), material);
  AddFace(cube.mesh, {V(-s, s, s), V(s, s, s), V(s, s, -s), V(-s, s, -s)}, V(0, 1, 0), material);
  AddFace(cube.mesh, {V(-s, -s, -s), V(s, -s, -s), V(s, -s, s), V(-s, -s, s)}, V(0, -1, 0), material);
  return cube;
}

// A record of the object driven along the keys, named after it.
ZQX_KeyframerDesc ObjectNode(uint32_t kind, const std::string& object, std::vector<ZQX_VectorKey> position) {
  return Node(kind, object, object, std::move(position));
}

// A cube that turns once about y and half about x over 200 frames; the camera glides from left to
// right in front of it; a lamp above and before it.
ZQX_SceneDesc Orbit() {
  ZQX_SceneDesc s;
  s.frameCount = 200;
  s.materials = {{"tiles", 0, 1.0f, 1.0f, 1.0f, 1.0f, "tiles.bmp", ""}};
  ZQX_ObjectDesc lamp;
  lamp.name = "lamp";
  lamp.type = ZQX_OBJECT_LIGHT;
  s.objects = {scenebuild::Camera("cam", 60.0f), lamp, Cube("cube", 8.0f, "tiles")};

  ZQX_KeyframerDesc cube = ObjectNode(ZQX_NODE_MESH, "cube", {Key(0, 0, 0, 0)});
  cube.flags = ZQX_NODE_EULER;
  cube.eulerRotation = {Key(0, 0, 0, 0), Key(100, kPi * 0.5f, kPi, 0), Key(200, kPi, 2 * kPi, 0)};
  s.keyframers = {ObjectNode(ZQX_NODE_CAMERA, "cam", {Key(0, -14, 4, -46), Key(200, 14, 4, -46)}),
                  ObjectNode(ZQX_NODE_PLAIN, "lamp", {Key(0, 0, 30, -40)}), cube};
  LinkSiblings(s.keyframers);
  return s;
}

// A disc of 24 wedges facing the camera, spinning about z once every 100 frames.
ZQX_SceneDesc Disc() {
  ZQX_SceneDesc s;
  s.frameCount = 100;
  s.materials = {{"rings", 0, 1.0f, 1.0f, 1.0f, 1.0f, "rings.bmp", ""}};
  ZQX_ObjectDesc disc;
  disc.name = "disc";
  disc.type = ZQX_OBJECT_SEGMENTED_MESH;
  const int wedges = 24;
  const float radius = 9.0f;
  ZQX_MeshVertex centre;
  centre.normal[2] = -1.0f;
  centre.u = 0.5f, centre.v = 0.5f;
  disc.mesh.vertices.push_back(centre);
  for (int i = 0; i <= wedges; ++i) {
    const float a = 2 * kPi * i / wedges;
    ZQX_MeshVertex v;
    v.position[0] = radius * std::cos(a), v.position[1] = radius * std::sin(a);
    v.normal[2] = -1.0f;
    v.u = 0.5f + 0.5f * std::cos(a), v.v = 0.5f - 0.5f * std::sin(a);
    disc.mesh.vertices.push_back(v);
  }
  for (int i = 0; i < wedges; ++i)
    for (int k : {0, i + 2, i + 1}) disc.mesh.indices.push_back(static_cast<uint16_t>(k));
  disc.mesh.segments.push_back({"rings", 0, static_cast<uint32_t>(wedges)});
  disc.mesh.primitiveCount = wedges;
  s.objects = {scenebuild::Camera("cam", 50.0f), disc};

  ZQX_KeyframerDesc node = ObjectNode(ZQX_NODE_MESH, "disc", {Key(0, 0, 0, 0)});
  node.flags = ZQX_NODE_EULER;
  node.eulerRotation = {Key(0, 0, 0, 0), Key(50, 0, 0, kPi), Key(100, 0, 0, 2 * kPi)};
  s.keyframers = {ObjectNode(ZQX_NODE_CAMERA, "cam", {Key(0, 0, 0, -30)}), node};
  LinkSiblings(s.keyframers);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const char usage[] = "usage: demo-mkscenes FOLDER\n";
  if (frontend::AnswerHelpOrVersion({"demo-mkscenes", usage}, frontend::Arguments(argc, argv), std::cout)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = WriteBmp24(dir + "/tiles.bmp", 64, 64, [](int x, int y) {
    const bool light = ((x / 16) + (y / 16)) % 2 == 0;
    return light ? 0xF0C060u : 0x3050A0u;
  });
  ok = ok && WriteBmp24(dir + "/rings.bmp", 128, 128, [](int x, int y) {
         const float d = std::hypot(x - 63.5f, y - 63.5f);
         const int band = static_cast<int>(d / 8) % 3;
         const bool spoke = static_cast<int>((std::atan2(y - 63.5f, x - 63.5f) + kPi) / (2 * kPi) * 12) % 2 == 0;
         const uint32_t colours[3] = {0xE04080u, 0x40C0E0u, 0xF0F0F0u};
         return spoke ? colours[band] : colours[(band + 1) % 3];
       });
  ok = ok && ZQX_WriteSceneFile(dir + "/orbit.trv", Orbit()) && ZQX_WriteSceneFile(dir + "/disc.trv", Disc());
  if (!ok) std::fprintf(stderr, "demo-mkscenes: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
