// Writes the sample show's model in a common format, for demo-scene to compile at build time:
// "orrery.gltf", a small orrery — a turning sun, a planet on an arm that circles it and a moon
// that circles the planet — with a checkered texture ("planet.png"), a point light above and
// before it, and a camera that rises and sinks while it looks at the sun. Two seconds, looping.
// Usage: demo-mkmodel FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/content/file_output.h"
#include "tools/content/gltf_writer.h"
#include "tools/content/image_files.h"

namespace {

constexpr float kPi = 3.14159265f;

// A cube of half size s: four vertices per face with its normal and uv 0..1.
gltfw::Mesh Cube(const std::string& name, float s, int material) {
  gltfw::Mesh m;
  m.name = name;
  m.material = material;
  // Per face: its normal n and two axes u, v across it with u x v = n, so it winds outward.
  const float faces[6][3][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (const auto& [n, u, v] : faces) {
    const uint32_t base = uint32_t(m.positions.size() / 3);
    const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (const auto& c : corners) {
      for (int i = 0; i < 3; ++i) m.positions.push_back(s * (n[i] + c[0] * u[i] + c[1] * v[i]));
      m.normals.insert(m.normals.end(), {n[0], n[1], n[2]});
      m.uvs.insert(m.uvs.end(), {(c[0] + 1) / 2, (1 - c[1]) / 2});
    }
    for (uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u}) m.indices.push_back(base + i);
  }
  return m;
}

// A turn about y in 90-degree keys over the given seconds (the quaternion x, y, z, w of each).
gltfw::Channel Spin(int node, float seconds, int turns) {
  gltfw::Channel c;
  c.node = node;
  c.path = "rotation";
  const int steps = 4 * turns;
  for (int i = 0; i <= steps; ++i) {
    const float a = 0.5f * (kPi / 2) * float(i);
    c.times.push_back(seconds * float(i) / float(steps));
    c.values.insert(c.values.end(), {0.0f, std::sin(a), 0.0f, std::cos(a)});
  }
  return c;
}

bool WritePlanetTexture(const std::string& path) {
  const int size = 64;
  const std::vector<uint8_t> png = fixtures::PngRgb(size, size, fixtures::Sample(size, size, [](int x, int y) {
    const bool light = ((x / 8) + (y / 8)) % 2 == 0;
    return light ? 0x40C0F0u : 0x105090u;
  }));
  return !png.empty() && content::WriteWholeFile(path, png.data(), png.size());
}

gltfw::Model Orrery() {
  gltfw::Model m;
  m.materials = {{"sun", {1.0f, 0.75f, 0.2f, 1}, "", false},
                 {"planet", {1, 1, 1, 1}, "planet.png", false},
                 {"moon", {0.8f, 0.8f, 0.85f, 1}, "", false}};
  m.meshes = {Cube("sun", 5, 0), Cube("planet", 3, 1), Cube("moon", 1.2f, 2)};
  m.cameras = {{"camera", 0.7f, 4.0f / 3.0f, 1.0f, 1000.0f}};
  m.lights = {{"lamp", {1, 1, 1}, 1.0f, "point"}};
  // 0 root: 1 sun, 2 arm -> 3 planet -> 4 moon arm -> 5 moon; 6 camera; 7 lamp.
  auto node = [](const std::string& name, std::array<float, 3> at) {
    gltfw::Node n;
    n.name = name;
    n.translation = at;
    return n;
  };
  m.nodes = {node("orrery", {0, 0, 0}), node("sun", {0, 0, 0}),    node("arm", {0, 0, 0}),
             node("planet", {20, 0, 0}), node("moonarm", {0, 0, 0}), node("moon", {7, 0, 0}),
             node("camera", {0, 14, 62}), node("lamp", {25, 35, 45})};
  m.nodes[0].children = {1, 2, 6, 7};
  m.nodes[1].mesh = 0;
  m.nodes[2].children = {3};
  m.nodes[3].mesh = 1;
  m.nodes[3].children = {4};
  m.nodes[4].children = {5};
  m.nodes[5].mesh = 2;
  m.nodes[6].camera = 0;
  m.nodes[7].light = 0;
  m.roots = {0};

  gltfw::Animation a;
  a.name = "orbit";
  a.channels = {Spin(1, 2, 1), Spin(2, 2, 1), Spin(4, 2, 3), Spin(3, 2, 2)};
  // The camera rises and looks down at the sun: pitch down by the angle to the sun.
  gltfw::Channel rise;
  rise.node = 6;
  rise.path = "translation";
  rise.times = {0, 1, 2};
  rise.values = {0, 14, 62, 0, 30, 56, 0, 14, 62};
  gltfw::Channel tilt;
  tilt.node = 6;
  tilt.path = "rotation";
  for (int i = 0; i <= 2; ++i) {
    const float y = i == 1 ? 30.0f : 14.0f, z = i == 1 ? 56.0f : 62.0f;
    const float pitch = -std::atan2(y, z);
    tilt.times.push_back(float(i));
    tilt.values.insert(tilt.values.end(), {std::sin(pitch / 2), 0, 0, std::cos(pitch / 2)});
  }
  a.channels.push_back(rise);
  a.channels.push_back(tilt);
  m.animations = {a};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo-mkmodel FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = WritePlanetTexture(dir + "/planet.png") && gltfw::WriteGltf(dir + "/orrery.gltf", Orrery());
  if (!ok) std::fprintf(stderr, "demo-mkmodel: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
