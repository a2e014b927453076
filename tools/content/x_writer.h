// A writer of text .x mesh files (format "xof 0303txt 0032"): one mesh, optionally inside a
// frame with a transform, with optional normals, texture coordinates and a material list. Used
// to make meshes for the sample show and for tests; the loader in mesh.h reads what it writes.
// Depends on the standard library only.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xfile {

struct Material {
  std::array<float, 4> diffuse{1, 1, 1, 1};  // r, g, b, a
  float power = 0.0f;
  std::array<float, 3> specular{0, 0, 0};
  std::array<float, 3> emissive{0, 0, 0};
  std::string texture;  // written as a TextureFilename when not empty
};

struct Mesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::vector<uint32_t>> faces;  // polygons of three or more position indices
  std::vector<std::array<float, 3>> normals;  // empty, or one per position (faces index both)
  std::vector<std::array<float, 2>> uvs;      // empty, or one per position (v points down)
  std::vector<Material> materials;            // empty: no material list
  std::vector<uint32_t> faceMaterials;        // one per face when there are materials
  bool framed = false;                        // put the mesh in a frame with this transform
  std::array<float, 16> frame{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-vector matrix
};

// The text of the file.
std::string WriteText(const Mesh& mesh);

// Writes the text to a file; false when it cannot be written.
bool WriteTextFile(const std::string& path, const Mesh& mesh);

}  // namespace xfile
