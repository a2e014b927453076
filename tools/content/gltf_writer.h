// Writes small glTF 2.0 models (one JSON file with its buffer embedded as base64) from plain
// descriptions: triangle meshes with materials, morph targets and skins, a node tree, cameras,
// point lights and animations. The sample show and the tests make their models with it.
// Depends on nothing but the standard library.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gltfw {

struct Material {
  std::string name;
  std::array<float, 4> color = {1, 1, 1, 1};  // base colour factor r, g, b, a
  std::string texture;                        // image URI relative to the model, or ""
  bool blend = false;                         // alpha mode BLEND
};

// One primitive: positions (3 floats per vertex) with optional normals and uvs, and triangles.
// Skinned meshes give four joints and four weights per vertex; morph targets give position
// offsets per vertex, with the default weights.
struct Mesh {
  std::string name;
  std::vector<float> positions, normals, uvs;
  std::vector<uint32_t> indices;
  int material = -1;
  std::vector<uint16_t> joints;
  std::vector<float> weights;
  std::vector<std::vector<float>> targets;
  std::vector<float> targetWeights;
};

struct Camera {
  std::string name;
  float yfov = 0.8f;  // vertical, radians
  float aspect = 4.0f / 3.0f;
  float znear = 0.1f, zfar = 1000.0f;
};

struct Light {
  std::string name;
  std::array<float, 3> color = {1, 1, 1};
  float intensity = 1.0f;
  std::string type = "point";
};

struct Skin {
  std::vector<int> joints;             // node indices
  std::vector<float> inverseBinds;     // 16 floats per joint, column-major
};

struct Node {
  std::string name;
  std::array<float, 3> translation = {0, 0, 0};
  std::array<float, 4> rotation = {0, 0, 0, 1};  // x, y, z, w
  std::array<float, 3> scale = {1, 1, 1};
  int mesh = -1, camera = -1, light = -1, skin = -1;
  std::vector<int> children;
};

// One animated property of a node: "translation", "rotation", "scale" or "weights"; values hold
// 3, 4 or (target count) floats per time.
struct Channel {
  int node = 0;
  std::string path;
  std::vector<float> times;  // seconds
  std::vector<float> values;
  std::string interpolation = "LINEAR";
};

struct Animation {
  std::string name;
  std::vector<Channel> channels;
};

struct Model {
  std::vector<Material> materials;
  std::vector<Mesh> meshes;
  std::vector<Camera> cameras;
  std::vector<Light> lights;
  std::vector<Skin> skins;
  std::vector<Node> nodes;
  std::vector<int> roots;  // the scene's root nodes
  std::vector<Animation> animations;
};

// The model as glTF JSON text.
std::string ToGltf(const Model& model);
// Writes the model to a .gltf file; false when it cannot be written.
bool WriteGltf(const std::string& path, const Model& model);

}  // namespace gltfw
