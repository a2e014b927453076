// C3ds: a 3D Studio (.3ds) model — named triangle meshes with vertices, faces, texture
// coordinates and one material each, and the material list with colours and a texture file —
// with normals, optional face adjacency and planes, vertex buffers and drawing.
// Depends on: platform/d3d, platform/d3dx (textures from files), platform/os (files, message boxes).
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/d3d/device.h"

// A material of the model, in file order. Colours are r, g, b, a.
struct z3ds_MaterialInfo {
  char name[255] = {};
  char textureFile[255] = {};
  float ambient[4] = {};
  float diffuse[4] = {};
  float specular[4] = {};
  float shininess = 0.0f;
  float emissive[4] = {};
  int32_t textureId = 0;  // index into C3ds::textures
};

// A silhouette edge: two vertex indices.
struct z3ds_Line {
  uint16_t a = 0, b = 0;
};

// Per face: its three neighbours (-1 for none), its unit normal and plane distance, and whether
// the last MarkLitFaces found it facing the light.
struct z3ds_FacePlane {
  int32_t neighbour[3] = {-1, -1, -1};
  float normal[3] = {};
  float distance = 0.0f;
  uint8_t lit = 0;
};

// One named triangle mesh of the editor section.
struct z3ds_Object {
  int32_t vertexCount = 0;
  int32_t faceCount = 0;
  int32_t uvCount = 0;
  int32_t materialId = -1;  // -1: none
  bool hasTexture = false;
  char name[255] = {};
  std::vector<float> vertices;   // 3 per vertex
  std::vector<float> normals;    // 3 per vertex (3 per face with flat normals)
  std::vector<float> uvs;        // 2 per texture coordinate
  std::vector<uint16_t> faces;   // 3 vertex indices per face
  std::vector<z3ds_FacePlane> facePlanes;
  std::vector<z3ds_Line> silhouette;
};

// One object's vertex buffer: faceCount * 3 vertices of 32 bytes (XYZ | NORMAL | TEX1).
struct z3ds_DXobj {
  Ref<IDirect3DVertexBuffer8> vertexBuffer;  // empty for an object without faces
  int32_t hasTexture = 0;
  int32_t faceCount = 0;
  int32_t materialId = -1;
};

// A texture of one material; empty when its file could not be loaded.
class texture {
 public:
  virtual ~texture() = default;
  // Creates the texture from the file on the device (the file's size, a full mip chain,
  // R8G8B8, black as colour key). On failure the texture stays empty, a box names the file and
  // 0 is returned; 1 on success. loadFlags is not used.
  int Load(const char* fileName, uint32_t loadFlags, IDirect3DDevice8* device);
  // Binds the texture (or nothing, when empty) to the stage.
  void SetTexture(DWORD stage, IDirect3DDevice8* device) const;
  IDirect3DTexture8* Get() const { return tex_.get(); }

 private:
  Ref<IDirect3DTexture8> tex_;
};

class C3ds {
 public:
  // An empty model that counts as failed.
  C3ds() = default;
  // Loads the model file. Failures set `failed` and show a box; a damaged file (a chunk longer
  // than what holds it, a count larger than its chunk, a face naming a missing vertex) keeps what
  // was read before the damage and also sets `failed`. Textures are loaded by CreateBuffers, on
  // its device.
  C3ds(const char* path, uint32_t loadFlags, bool flatNormals, bool withAdjacency);
  C3ds(const C3ds&) = delete;
  C3ds& operator=(const C3ds&) = delete;
  virtual ~C3ds();

  // Multiplies every vertex position by the factor (before CreateBuffers).
  void Scale(float factor);
  // Loads the materials' textures on the device, then makes one vertex buffer per object (v
  // stored as 1 - v) and frees the CPU arrays. Returns 1, or 0 when a buffer cannot be created.
  int CreateBuffers(IDirect3DDevice8* device);
  // Draws every buffer with its material (setMaterial) and, in mode 1, its texture on stage 0,
  // in batches of at most 21000 triangles.
  void Draw(int mode, bool setMaterial, DWORD vertexShader, IDirect3DDevice8* device);

  // On the CPU arrays (before CreateBuffers), with adjacency: lit = the face's plane is in front
  // of the light (dot(light, normal) + distance > 0).
  void MarkLitFaces(const float light[3]);
  // The edges of lit faces whose neighbour is missing or unlit, per object.
  void FindSilhouette();
  // (x, y, z) -> (x, z, -y) for vertices, vertex normals and plane normals.
  void SwapYZ();

  // The file's chunks from memory; what the loading constructor does after reading the file.
  // path only places the texture files next to the model.
  void Read(std::span<const uint8_t> file, const char* path);

  static constexpr int kBatchTriangles = 21000;

  int32_t failed = 1;
  std::vector<std::unique_ptr<texture>> textures;
  std::vector<z3ds_MaterialInfo> materials;
  std::vector<z3ds_Object> objects;
  bool withAdjacency = false;
  bool flatNormals = false;
  std::vector<z3ds_DXobj> buffers;

 private:
  void ComputeAdjacency();
  void ComputeNormals();
  uint32_t loadFlags_ = 0;
  std::vector<std::string> texturePaths_;  // per material; empty when it names no texture
};
