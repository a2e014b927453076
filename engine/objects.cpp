// Point objects, lights, targets and cameras on the device (see objects.h).
#include "engine/objects.h"

#include "engine/material.h"
#include "engine/scene.h"
#include "engine/view_math.h"

void ZQX_CPointObject::Update(ZQX_CKeyframer* keyframer) {
  // Transforming the origin leaves only the fourth row, so position is m41, m42, m43 of the world
  // matrix.
  position = ZQX_CVector().Transform(keyframer->worldMatrix);
}

void ZQX_CLight::Update(ZQX_CKeyframer* keyframer) {
  ZQX_CPointObject::Update(keyframer);
  IDirect3DDevice8* d = scene ? scene->device : nullptr;
  if (!d) return;
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {0.75f, 0.75f, 0.75f, 0.0f};
  light.Position = {position.x, position.y, position.z};
  light.Range = 500.0f;
  light.Attenuation0 = 1.0f;
  // The device scales the light by 1 / (1 + 0.001 d) within the range: at 100 units about 0.91, at
  // 500 about 0.67.
  light.Attenuation1 = 0.001f;
  // Device light slot lightIndex is overwritten and enabled on every Update.
  d->SetLight(static_cast<DWORD>(lightIndex), &light);
  d->LightEnable(static_cast<DWORD>(lightIndex), TRUE);
}

void ZQX_CLight::Draw() {
  if (!scene || !scene->device || !(scene->flags & ZQX_SCENE_GLOWS) || !scene->glowMaterial) return;
  if (!scene->glowVertices || !scene->glowIndices) return;
  IDirect3DDevice8* d = scene->device;
  ZQX_CMaterial* glow = scene->glowMaterial;
  glow->Apply();
  d->SetIndices(scene->glowIndices.get(), 0);
  d->SetStreamSource(0, scene->glowVertices.get(), 12);
  d->SetVertexShader(D3DFVF_XYZ);
  // Depth writes off and one-to-one additive blending: the glow brightens what lies behind it and
  // hides nothing drawn later. Both states are turned back after the draw.
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // The camera's turn undone, then placed at the light: the quad faces the camera.
  ZQX_CMatrix world = ZQX_CMatrix::Translation(position.x, position.y, position.z);
  if (scene->activeCamera) world = scene->activeCamera->viewMatrix.Inverse3x3() * world;
  const D3DMATRIX w = world.ToD3D();
  d->SetTransform(D3DTS_WORLD, &w);
  // Four corners and two triangles, from the indices 0 2 1 and 0 3 2.
  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  glow->Restore();
}

void ZQX_CCameraObject::Update(ZQX_CKeyframer* keyframer) {
  ZQX_CPointObject::Update(keyframer);
  if (fovTrack) fov = fovTrack->GetValue(keyframer->currentFrame);
}

void ZQX_CCameraObject::SetProjection() {
  // The projection is rebuilt from the current field of view on every SetView, so a fov track
  // takes effect each frame.
  const D3DMATRIX p = ZQX_ProjectionMatrix(fov, scene->aspect, scene->nearPlane, scene->farPlane).ToD3D();
  scene->device->SetTransform(D3DTS_PROJECTION, &p);
}

void ZQX_CViewer::Update(ZQX_CKeyframer* keyframer) {
  ZQX_CCameraObject::Update(keyframer);
  if (rollTrack) roll = rollTrack->GetValue(keyframer->currentFrame);
}

void ZQX_CViewer::SetView() {
  if (!scene || !scene->device) return;
  SetProjection();
  const ZQX_CVector look = target ? target->position : position + ZQX_CVector(0.0f, 0.0f, 1.0f);
  viewMatrix = ZQX_ViewerMatrix(position, look, roll);
  const D3DMATRIX v = viewMatrix.ToD3D();
  scene->device->SetTransform(D3DTS_VIEW, &v);
}

void ZQX_CCamera::Update(ZQX_CKeyframer* keyframer) {
  ZQX_CCameraObject::Update(keyframer);
  // The world matrix places the camera in the scene; its inverse maps the scene into camera space.
  // A singular rotation part gives the identity view.
  viewMatrix = keyframer->worldMatrix.InverseAffine();
}

void ZQX_CCamera::SetView() {
  if (!scene || !scene->device) return;
  SetProjection();
  // Before any Update, viewMatrix is still the all-zero default matrix.
  const D3DMATRIX v = viewMatrix.ToD3D();
  scene->device->SetTransform(D3DTS_VIEW, &v);
}
