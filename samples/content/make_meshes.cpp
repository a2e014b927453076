// Writes the sample show's .x mesh into a folder: "column.x", a square column 4 units tall and
// 1.6 wide, its sides cut into small quads so a vertex shader can bend it, with texture
// coordinates that wrap the stripes once around the sides, and one material. The column stands
// 64 units behind the origin: the show's shader moves it back, and the effect's plain
// fixed-function draw of the same mesh, which follows each shader pass, then lands behind the
// camera instead of in the middle of the picture.
// Usage: demo-mkmeshes FOLDER
#include <array>
#include <cstdio>
#include <string>

#include "tools/content/x_writer.h"

namespace {

using Vec = std::array<float, 3>;

constexpr int kAcross = 4;   // quads across a side or a cap
constexpr int kUp = 16;      // quads up a side
constexpr float kHalfWidth = 0.8f, kHalfHeight = 2.0f;
constexpr float kDepth = -64.0f;  // z of the column's axis

Vec Add(Vec a, Vec b, float sb, Vec c, float sc) {
  return {a[0] + b[0] * sb + c[0] * sc, a[1] + b[1] * sb + c[1] * sc, a[2] + b[2] * sb + c[2] * sc};
}

// One face of the column as a grid of quads: corner + s * across + t * up for s, t in 0..1, with
// texture coordinates u0 + s * du across and t * dv down, wound so that the face normal
// (b - a) x (c - a) points along outward.
void AddGrid(xfile::Mesh& mesh, Vec corner, Vec across, Vec up, Vec outward, int columns, int rows, float u0,
             float du, float dv) {
  const Vec cross = {across[1] * up[2] - across[2] * up[1], across[2] * up[0] - across[0] * up[2],
                     across[0] * up[1] - across[1] * up[0]};
  const bool flip = cross[0] * outward[0] + cross[1] * outward[1] + cross[2] * outward[2] < 0.0f;
  const auto first = static_cast<uint32_t>(mesh.positions.size());
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const float s = static_cast<float>(c) / columns, t = static_cast<float>(r) / rows;
      mesh.positions.push_back(Add(corner, across, s, up, t));
      mesh.normals.push_back(outward);
      mesh.uvs.push_back({u0 + s * du, 1.0f - t * dv});
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const uint32_t a = first + static_cast<uint32_t>(r * (columns + 1) + c), b = a + 1;
      const uint32_t d = a + static_cast<uint32_t>(columns + 1), e = d + 1;
      // (a, b, e, d) runs across then up; reversed when that faces inward.
      if (flip)
        mesh.faces.push_back({a, d, e, b});
      else
        mesh.faces.push_back({a, b, e, d});
      mesh.faceMaterials.push_back(0);
    }
}

xfile::Mesh Column() {
  xfile::Mesh mesh;
  const float w = kHalfWidth, h = kHalfHeight, z = kDepth;
  const Vec up = {0, 2 * h, 0};
  // The four sides, going round: -z, +x, +z, -x; each takes a quarter of the texture's width.
  AddGrid(mesh, {-w, -h, z - w}, {2 * w, 0, 0}, up, {0, 0, -1}, kAcross, kUp, 0.00f, 0.25f, 1.0f);
  AddGrid(mesh, {w, -h, z - w}, {0, 0, 2 * w}, up, {1, 0, 0}, kAcross, kUp, 0.25f, 0.25f, 1.0f);
  AddGrid(mesh, {w, -h, z + w}, {-2 * w, 0, 0}, up, {0, 0, 1}, kAcross, kUp, 0.50f, 0.25f, 1.0f);
  AddGrid(mesh, {-w, -h, z + w}, {0, 0, -2 * w}, up, {-1, 0, 0}, kAcross, kUp, 0.75f, 0.25f, 1.0f);
  // The caps.
  AddGrid(mesh, {-w, h, z - w}, {2 * w, 0, 0}, {0, 0, 2 * w}, {0, 1, 0}, kAcross, kAcross, 0.0f, 1.0f, 1.0f);
  AddGrid(mesh, {-w, -h, z - w}, {2 * w, 0, 0}, {0, 0, 2 * w}, {0, -1, 0}, kAcross, kAcross, 0.0f, 1.0f, 1.0f);
  xfile::Material material;
  material.texture = "stripes.png";
  mesh.materials.push_back(material);
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo-mkmeshes FOLDER\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/column.x";
  if (!xfile::WriteTextFile(path, Column())) {
    std::fprintf(stderr, "demo-mkmeshes: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
