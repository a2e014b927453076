// The drawable scene objects: meshes with one vertex and one 16-bit index buffer on the device,
// their index range split into segments with a material each; morphing between two other meshes
// through the device's vertex tweening, per-frame visibility, culling of the bounding box against
// the view frustum; and skins, whose vertices are blended between the skin's own world matrix and
// its bones' by the device's indexed vertex blending. Depends on object, keyframer, tracks,
// material, view_math and platform/d3d.
#pragma once
#include <memory>
#include <vector>

#include "engine/keyframer.h"
#include "engine/math_types.h"
#include "engine/object.h"
#include "engine/tracks.h"
#include "platform/d3d/device.h"

class ZQX_CMaterial;

// Vertex formats: segmented meshes (position, normal, uv; 32 bytes) and skins (position, three
// weights, four matrix-index bytes, normal, uv; 48 bytes).
constexpr DWORD ZQX_MESH_FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD ZQX_SKIN_FVF = D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr UINT ZQX_MESH_STRIDE = 32;
constexpr UINT ZQX_SKIN_STRIDE = 48;

class ZQX_CMesh : public ZQX_CObject {
 public:
  using ZQX_CObject::ZQX_CObject;
  int GetKind() const override { return ZQX_KIND_MESH; }
  // The whole index range with the mesh's material: nothing when hidden or outside the frustum;
  // between its morph shapes when morphing applies.
  void Draw() override;
  // World matrix from the keyframer; morph shapes and factor, and hidden, from the tracks.
  void Update(ZQX_CKeyframer* keyframer) override;

  ZQX_CVector boxMin, boxMax;
  std::unique_ptr<ZQX_CMorphTrack> morphTrack;
  std::unique_ptr<ZQX_CDataEnvelope> visibilityTrack;  // datum: non-zero hides
  const ZQX_CMesh* morphSource = nullptr;
  const ZQX_CMesh* morphTarget = nullptr;
  float morphFactor = 0.0f;
  uint32_t hidden = 0;
  ZQX_CMatrix worldMatrix = ZQX_CMatrix::Identity();
  Ref<IDirect3DVertexBuffer8> vertexBuffer;
  Ref<IDirect3DIndexBuffer8> indexBuffer;
  ZQX_CVector pivot;  // from the file, not used
  ZQX_CMaterial* material = nullptr;  // not owned: the first segment's
  DWORD vertexShader = ZQX_MESH_FVF;  // an FVF code or the scene's tweening shader
  bool tweened = false;  // vertexShader is the scene's tweening declaration
  uint32_t vertexCount = 0;
  uint32_t primitiveCount = 0;
  uint32_t indexCount = 0;
  uint32_t segmentCount = 0;

  // True when the mesh can stand as a morph shape of a mesh with this many vertices.
  bool CanMorphWith(uint32_t vertices) const;

 protected:
  // Steps shared by the mesh draws: the world transform and the cull test, then the streams,
  // indices and vertex shader. False when nothing is to be drawn. Sets *morphing.
  bool BeginDraw(bool* morphing);
  // Puts the streams, indices, vertex blending and vertex processing back.
  void EndDraw(bool morphing);
};

struct ZQX_MeshSegment {
  uint32_t startIndex = 0;
  uint32_t primitiveCount = 0;
  ZQX_CMaterial* material = nullptr;  // not owned
};

class ZQX_CSegmentedMesh : public ZQX_CMesh {
 public:
  using ZQX_CMesh::ZQX_CMesh;
  int GetKind() const override { return ZQX_KIND_SEGMENTED_MESH; }
  // One draw per segment with its material; a single segment draws as a plain mesh.
  void Draw() override;

  std::vector<ZQX_MeshSegment> segments;
};

struct ZQX_Bone {
  ZQX_CKeyframer* keyframer = nullptr;  // not owned; null until a bone record names the bone
  ZQX_CMatrix offset;                   // zero until the bone record fills it
};

class ZQX_CSkin : public ZQX_CSegmentedMesh {
 public:
  using ZQX_CSegmentedMesh::ZQX_CSegmentedMesh;
  int GetKind() const override { return ZQX_KIND_SKIN; }
  // Every segment with indexed vertex blending: matrix 0 is the skin's world matrix, matrix k
  // bone k − 1's offset × its keyframer's world matrix. Not culled.
  void Draw() override;

  uint32_t boneCount = 0;
  std::vector<ZQX_Bone> bones;
};
