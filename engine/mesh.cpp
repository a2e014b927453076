// Mesh, segmented mesh and skin drawing (see mesh.h).
#include "engine/mesh.h"

#include "engine/material.h"
#include "engine/scene.h"
#include "engine/view_math.h"

namespace {

// Copies the device matrix element by element into an engine matrix with the same row and column
// layout, so transforms read back from the device can join engine products.
ZQX_CMatrix FromD3D(const D3DMATRIX& d) {
  ZQX_CMatrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = d.m[r][c];
  return m;
}

// Draws the index range with the material around it.
void DrawRange(IDirect3DDevice8* d, ZQX_CMaterial* material, UINT vertices, UINT start, UINT primitives) {
  // The material is applied and restored even when the range has no primitives; only the draw
  // itself is skipped for zero.
  if (material) material->Apply();
  if (primitives) d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, start, primitives);
  if (material) material->Restore();
}

}  // namespace

// Skins never serve as morph shapes. A shape needs its own vertex buffer and exactly the same
// vertex count, since both tweening streams are read with the same indices.
bool ZQX_CMesh::CanMorphWith(uint32_t vertices) const {
  return GetKind() != ZQX_KIND_SKIN && vertexBuffer && vertexCount == vertices;
}

void ZQX_CMesh::Update(ZQX_CKeyframer* keyframer) {
  worldMatrix = keyframer->worldMatrix;
  const float frame = keyframer->currentFrame;
  if (morphTrack) {
    morphSource = morphTrack->GetStart(frame);
    morphTarget = morphTrack->GetNext(frame);
    morphFactor = morphTrack->GetFactor(frame);
  }
  // hidden takes the track's datum at the frame; any non-zero value makes the next Draw return at
  // once.
  if (visibilityTrack) hidden = visibilityTrack->GetStart(frame);
}

bool ZQX_CMesh::BeginDraw(bool* morphing) {
  *morphing = false;
  IDirect3DDevice8* d = scene ? scene->device : nullptr;
  if (!d || !vertexBuffer || !indexBuffer) return false;
  const D3DMATRIX world = worldMatrix.ToD3D();
  d->SetTransform(D3DTS_WORLD, &world);

  D3DMATRIX view, projection;
  d->GetTransform(D3DTS_VIEW, &view);
  d->GetTransform(D3DTS_PROJECTION, &projection);
  // In the row-vector convention this product applies world, then view, then projection. A culled
  // mesh returns false with the world transform already set.
  if (ZQX_BoxOutsideFrustum(boxMin, boxMax, worldMatrix * FromD3D(view) * FromD3D(projection))) return false;

  const bool software = scene->flags & ZQX_SCENE_SOFTWARE_VP;
  *morphing = morphTrack && morphSource && morphTarget && (scene->flags & ZQX_SCENE_MORPHING) && tweened;
  if (*morphing) {
    if (software) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
    d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
    // The render state takes a DWORD, so the float goes through FloatBits; 0 shows the source
    // shape, 1 the target.
    d->SetRenderState(D3DRS_TWEENFACTOR, FloatBits(morphFactor));
    d->SetStreamSource(0, morphSource->vertexBuffer.get(), ZQX_MESH_STRIDE);
    d->SetStreamSource(1, morphTarget->vertexBuffer.get(), ZQX_MESH_STRIDE);
  } else {
    d->SetStreamSource(0, vertexBuffer.get(), ZQX_MESH_STRIDE);
    // The tweening declaration also reads a second stream; while not morphing it reads the mesh's
    // own vertices there, so the draw never meets an empty stream.
    if (tweened) d->SetStreamSource(1, vertexBuffer.get(), ZQX_MESH_STRIDE);
  }
  d->SetIndices(indexBuffer.get(), 0);
  d->SetVertexShader(vertexShader);
  return true;
}

void ZQX_CMesh::EndDraw(bool morphing) {
  IDirect3DDevice8* d = scene->device;
  // Only the morphing path set tweening, so only it turns vertex blending off. Software vertex
  // processing is switched off whenever the scene has the flag, morphing or not.
  if (morphing) d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  // Unbinding both streams and the indices leaves none of this mesh's buffers bound for the next
  // object.
  d->SetStreamSource(0, nullptr, 0);
  d->SetStreamSource(1, nullptr, 0);
  d->SetIndices(nullptr, 0);
  if (scene->flags & ZQX_SCENE_SOFTWARE_VP) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
}

void ZQX_CMesh::Draw() {
  if (hidden) return;
  bool morphing;
  if (!BeginDraw(&morphing)) return;
  DrawRange(scene->device, material, vertexCount, 0, primitiveCount);
  EndDraw(morphing);
}

void ZQX_CSegmentedMesh::Draw() {
  if (hidden || segments.empty()) return;
  if (segments.size() == 1) {
    ZQX_CMesh::Draw();
    return;
  }
  bool morphing;
  if (!BeginDraw(&morphing)) return;
  for (const ZQX_MeshSegment& s : segments)
    DrawRange(scene->device, s.material, vertexCount, s.startIndex, s.primitiveCount);
  // EndDraw is given false here, so tweening is turned off directly instead, whether or not this
  // draw morphed.
  scene->device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  EndDraw(false);
}

void ZQX_CSkin::Draw() {
  if (hidden || boneCount == 0) return;
  IDirect3DDevice8* d = scene ? scene->device : nullptr;
  if (!d || !vertexBuffer || !indexBuffer) return;
  const bool software = scene->flags & ZQX_SCENE_SOFTWARE_VP;
  if (software) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
  d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
  d->SetIndices(indexBuffer.get(), 0);
  // Three weights give each vertex four blend matrices, chosen by the four index bytes of the skin
  // vertex format.
  d->SetVertexShader(ZQX_SKIN_FVF);
  d->SetStreamSource(0, vertexBuffer.get(), ZQX_SKIN_STRIDE);
  const D3DMATRIX world = worldMatrix.ToD3D();
  d->SetTransform(D3DTS_WORLD, &world);
  // Bone i goes to world matrix slot i + 1, since slot 0 is the skin's own world matrix set above;
  // bone 0 fills slot 1, bone 2 slot 3.
  for (size_t i = 0; i < bones.size(); ++i) {
    // A bone that no bone record named follows the skin itself.
    const ZQX_CMatrix m = bones[i].keyframer ? bones[i].offset * bones[i].keyframer->worldMatrix : worldMatrix;
    const D3DMATRIX bone = m.ToD3D();
    d->SetTransform(D3DTS_WORLDMATRIX(static_cast<DWORD>(i + 1)), &bone);
  }
  for (const ZQX_MeshSegment& s : segments) DrawRange(d, s.material, vertexCount, s.startIndex, s.primitiveCount);
  d->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  d->SetStreamSource(0, nullptr, 0);
  d->SetIndices(nullptr, 0);
  if (software) d->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
}
