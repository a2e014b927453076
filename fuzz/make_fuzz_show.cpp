// Writes the content of the fuzz targets' show folder: every image, scene and mesh the sample
// script names, and the lens-flare images every scene loads, under the names the show looks for
// but a few pixels or faces each, so that a fuzzed script still reaches every reader while an
// input's time goes to the input, not to decoding pictures and filling textures. The archive
// images and animation frames go into PACK_FOLDER for the build to pack (demo.bin, ball.pak).
// Usage: demo-mkfuzzshow SHOW_FOLDER PACK_FOLDER
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/content/file_output.h"
#include "tools/content/image_files.h"
#include "tools/content/scene_builder.h"
#include "tools/content/scene_writer.h"
#include "tools/content/x_writer.h"

namespace {

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && content::WriteWholeFile(path, bytes.data(), bytes.size());
}

// A small picture with a colour ramp and an alpha that falls off to the right: enough variety
// that blending and filtering have something to work on.
std::vector<uint32_t> Ramp(int width, int height, uint32_t tint) {
  return fixtures::Sample(width, height, [&](int x, int y) {
    const uint32_t alpha = 255u - static_cast<uint32_t>(x * 200 / width);
    const uint32_t level = static_cast<uint32_t>((x + y) * 255 / (width + height));
    return alpha << 24 | ((tint & 0xFFFFFFu) ^ (level * 0x010101u));
  });
}

bool Png(const std::string& path, int width, int height, uint32_t tint) {
  return WriteBytes(path, fixtures::PngRgba(width, height, Ramp(width, height, tint)));
}

bool Jpeg(const std::string& path, int width, int height, uint32_t tint) {
  return WriteBytes(path, fixtures::Jpeg(width, height, Ramp(width, height, tint), 90));
}

bool Bmp(const std::string& path, uint32_t tint) { return WriteBytes(path, fixtures::Bmp24(4, 4, Ramp(4, 4, tint))); }

// One textured quad before a camera, lit by a lamp, turning a little over ten frames: every part
// of a scene (camera, light, mesh, material, keys) at the least size. With flares, each frame lists
// five lens flares (the fifth takes the first image again) moving across the screen.
bool Scene(const std::string& path, const std::string& texture, bool flares = false) {
  using scenebuild::Key;
  ZQX_SceneDesc s;
  s.frameCount = 10;
  s.materials = {{"skin", 0, 1.0f, 1.0f, 1.0f, 1.0f, texture, ""}};
  ZQX_ObjectDesc lamp;
  lamp.name = "lamp";
  lamp.type = ZQX_OBJECT_LIGHT;
  ZQX_ObjectDesc quad;
  quad.name = "quad";
  quad.type = ZQX_OBJECT_SEGMENTED_MESH;
  scenebuild::AddQuad(quad.mesh, -4, -4, 4, 4, 0, "skin");
  s.objects = {scenebuild::Camera("cam", 60.0f), lamp, quad};
  ZQX_KeyframerDesc node = scenebuild::Node(ZQX_NODE_MESH, "quad", "quad", {Key(0, 0, 0, 0)});
  node.flags = ZQX_NODE_EULER;
  node.eulerRotation = {Key(0, 0, 0, 0), Key(10, 0, 0, 1.0f)};
  s.keyframers = {scenebuild::Node(ZQX_NODE_CAMERA, "cam", "cam", {Key(0, 0, 0, -20), Key(10, 2, 0, -20)}),
                  scenebuild::Node(ZQX_NODE_PLAIN, "lamp", "lamp", ZQX_CVector(0, 10, -10)), node};
  scenebuild::LinkSiblings(s.keyframers);
  for (int frame = 0; flares && frame < 10; ++frame) {
    ZQX_FlareFrameDesc list;
    list.frame = static_cast<uint32_t>(frame);
    for (int j = 0; j < 5; ++j) list.flares.push_back({8 * j + frame, 4 * j, 0.5f + 0.25f * static_cast<float>(j), 0});
    s.flareFrames.push_back(list);
  }
  return ZQX_WriteSceneFile(path, s);
}

// The shader effect's mesh: one textured quad with normals, behind the origin as the sample's is.
bool Mesh(const std::string& path) {
  xfile::Mesh mesh;
  mesh.positions = {{{-1, -1, -64}}, {{1, -1, -64}}, {{1, 1, -64}}, {{-1, 1, -64}}};
  mesh.normals.assign(4, {0, 0, -1});
  mesh.uvs = {{{0, 1}}, {{1, 1}}, {{1, 0}}, {{0, 0}}};
  mesh.faces = {{0, 3, 2, 1}};
  xfile::Material material;
  material.texture = "stripes.png";
  mesh.materials = {material};
  mesh.faceMaterials = {0};
  return xfile::WriteTextFile(path, mesh);
}

// The third scene's description, as the scene compiler writes one for the sample show.
const char kOrreryDescription[] =
    "<SCENE> data\\orrery.trv\n<PLAYRATE> 0.3\nLOOP\n<LIGHTING> ON\n<FOG> OFF 0 0 0\n<BLUR> OFF\n"
    "<CLEARSCREEN> ON COLOR 255 0 0 0\n<ONSCREEN> OFF\n</SCENE>\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: demo-mkfuzzshow SHOW_FOLDER PACK_FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1], data = dir + "/data/", packed = std::string(argv[2]) + "/";
  bool ok = Jpeg(data + "back.jpg", 8, 6, 0x203060) && Png(data + "banner.png", 8, 4, 0xC04020) &&
            Png(data + "ring.png", 8, 8, 0xF0C040) && Png(data + "ring2.png", 8, 8, 0x40C0F0) &&
            Png(data + "star.png", 8, 8, 0xFFE080) && Png(data + "vignette.png", 8, 6, 0x100020) &&
            Jpeg(data + "zoom.jpg", 16, 12, 0x8040C0) && Png(data + "stripes.png", 8, 8, 0xF08030) &&
            Png(data + "shade.png", 8, 2, 0xFFFFFF) && Bmp(data + "tiles.bmp", 0xF0C060) &&
            Bmp(data + "rings.bmp", 0xE04080) && Bmp(data + "orrery_0.bmp", 0x4080F0) &&
            Png(data + "flara1.png", 8, 8, 0xFFFFC0) && Png(data + "flara2.png", 8, 8, 0xC0FFFF) &&
            Png(data + "flara3.png", 4, 4, 0xFFC0FF) && Png(data + "flara4.png", 4, 4, 0xFFFFFF) &&
            Scene(data + "orbit.trv", "tiles.bmp", true) && Scene(data + "disc.trv", "rings.bmp") &&
            Scene(data + "orrery.trv", "orrery_0.bmp") && Mesh(data + "column.x") &&
            content::WriteWholeFile(dir + "/orrery.txt", kOrreryDescription, sizeof kOrreryDescription - 1) &&
            Png(packed + "kadr.png", 8, 6, 0x304050) && Jpeg(packed + "start.jpg", 8, 6, 0x101830) &&
            Jpeg(packed + "back.jpg", 8, 6, 0x203060);
  for (int k = 0; ok && k < 8; ++k)
    ok = Png(packed + "ball" + std::to_string(k) + ".png", 8, 8, 0x3060C0u + 0x100000u * k);
  if (!ok) std::fprintf(stderr, "demo-mkfuzzshow: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
