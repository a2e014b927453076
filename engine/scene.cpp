// The scene container: construction, shared device objects, the frame and lights (see scene.h).
// Loading is in scene_loader.cpp.
#include "engine/scene.h"

#include <cmath>
#include <cstring>

#include "engine/flares.h"
#include "engine/material.h"
#include "engine/objects.h"

ZQX_CScene::ZQX_CScene() {
  // Added first, the empty material wins over any later material of the same name, case ignored,
  // since the name list keeps the first entry.
  auto empty = std::make_unique<ZQX_CMaterial>(this);
  empty->flags = ZQX_MAT_UNTEXTURED;
  materials.Add("$EMPTYMATERIAL", empty.get());
  ownedMaterials_.push_back(std::move(empty));
}

ZQX_CScene::~ZQX_CScene() {
  // A zero handle means no declaration was created.
  if (device && tweenShader) device->DeleteVertexShader(tweenShader);
}

void ZQX_CScene::InitDevice(IDirect3DDevice8* newDevice, DWORD newFlags) {
  // Flags and device are stored before the null check, so a null device still replaces the flags.
  flags = newFlags;
  device = newDevice;
  if (!device) return;
  D3DDEVICE_CREATION_PARAMETERS params{};
  // A device whose creation parameters cannot be read keeps the flags as given and gets no glow
  // quad or declaration.
  if (FAILED(device->GetCreationParameters(&params))) return;
  if (params.BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) flags |= ZQX_SCENE_SOFTWARE_VP;

  // Corners at ±7.5 make the 15 × 15 glow quad in the z = 0 plane, centred on the origin.
  static constexpr float kGlowCorners[12] = {-7.5f, 7.5f, 0, 7.5f, 7.5f, 0, 7.5f, -7.5f, 0, -7.5f, -7.5f, 0};
  static constexpr uint16_t kGlowIndices[6] = {0, 2, 1, 0, 3, 2};
  BYTE* data = nullptr;
  // Any failing create or lock returns at once, leaving the later buffers and the tweening
  // declaration uncreated.
  if (FAILED(device->CreateVertexBuffer(sizeof kGlowCorners, D3DUSAGE_SOFTWAREPROCESSING, D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                        glowVertices.put())) ||
      FAILED(glowVertices->Lock(0, 0, &data, 0)))
    return;
  std::memcpy(data, kGlowCorners, sizeof kGlowCorners);
  glowVertices->Unlock();
  if (FAILED(device->CreateIndexBuffer(sizeof kGlowIndices, D3DUSAGE_SOFTWAREPROCESSING, D3DFMT_INDEX16,
                                       D3DPOOL_DEFAULT, glowIndices.put())) ||
      FAILED(glowIndices->Lock(0, 0, &data, 0)))
    return;
  std::memcpy(data, kGlowIndices, sizeof kGlowIndices);
  glowIndices->Unlock();

  // Stream 0: position, normal, uv of shape A; stream 1: position and normal of shape B, both
  // from 32-byte vertices.
  const DWORD declaration[] = {D3DVSD_STREAM(0),
                               D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                               D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
                               D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
                               D3DVSD_STREAM(1),
                               D3DVSD_REG(D3DVSDE_POSITION2, D3DVSDT_FLOAT3),
                               D3DVSD_REG(D3DVSDE_NORMAL2, D3DVSDT_FLOAT3),
                               D3DVSD_END()};
  // A second InitDevice frees the earlier declaration before making a new one.
  if (tweenShader) device->DeleteVertexShader(tweenShader);
  tweenShader = 0;
  DWORD handle = 0;
  if (SUCCEEDED(device->CreateVertexShader(declaration, nullptr, &handle, D3DUSAGE_SOFTWAREPROCESSING)))
    tweenShader = handle;
}

void ZQX_CScene::Render(float frame) {
  if (!device) return;
  if (rootKeyframer) {
    stack_.Clear();
    // The tree is evaluated from an identity matrix at the root.
    stack_.Push(ZQX_CMatrix::Identity());
    rootKeyframer->Evaluate(frame, stack_);
  }
  // Without a camera there is no view to draw with.
  if (!activeCamera) return;
  activeCamera->SetView();
  stack_.Clear();
  // Objects draw in the order the name list received them.
  for (const auto& entry : objects.Entries()) entry.value->Draw();
  if (flareTrack) {
    // Truncated toward zero; negative frames count as large unsigned values (the last list).
    int32_t whole = 0;
    if (frame >= 2147483647.0f)
      whole = 2147483647;
    else if (frame > -2147483648.0f)
      whole = static_cast<int32_t>(frame);
    else if (!std::isnan(frame))
      whole = INT32_MIN;
    // For example, frame 12.7 passes 12, frame -3.5 passes 4294967293, and NaN passes 0.
    flareTrack->Render(static_cast<uint32_t>(whole));
  }
}

void ZQX_CScene::DisableLights() {
  if (!device) return;
  // Device lights 0 up to lightCount − 1 are switched off.
  for (uint32_t i = 0; i < lightCount; ++i) device->LightEnable(i, FALSE);
}
