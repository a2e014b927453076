// The device's recorded state: render states, texture-stage states, transforms, viewport,
// material, lights and vertex-shader constants, exactly as set, starting from the defaults of a
// fresh device. A plain value the key builder and the tests can read without a GL context.
// Depends on: platform/d3d/types.h.
#pragma once
#include <vector>

#include "platform/d3d/types.h"

namespace d3d {

constexpr DWORD kMaxWorldMatrices = 256;     // WORLDMATRIX(0..255)
constexpr DWORD kMaxActiveLights = 8;        // the first 8 enabled lights light a vertex
constexpr DWORD kMaxLightIndex = 4096;       // lights beyond this index are refused
constexpr DWORD kVertexShaderConstants = 96; // c0..c95

struct LightSlot {
  D3DLIGHT8 light{};
  bool exists = false;  // set, or enabled (which creates the default light)
  bool enabled = false;
};

struct DeviceState {
  DWORD renderStates[D3D_RENDERSTATE_COUNT];
  DWORD stageStates[D3D_MAX_TEXTURE_STAGES][D3D_TEXTURESTAGESTATE_COUNT];
  D3DMATRIX view;
  D3DMATRIX projection;
  D3DMATRIX textureMatrices[D3D_MAX_TEXTURE_STAGES];
  D3DMATRIX world[kMaxWorldMatrices];
  DWORD highestWorldSet = 0;  // highest WORLDMATRIX index ever set (bounds the blend upload)
  D3DVIEWPORT8 viewport{};
  D3DMATERIAL8 material{};
  std::vector<LightSlot> lights;  // index = light number; only indices ever set or enabled exist
  float constants[kVertexShaderConstants][4];

  // The state of a fresh device; autoDepth tells whether it was created with a depth buffer.
  void Reset(bool autoDepth, DWORD width, DWORD height);
  // The stored matrix of a transform state, or null for a state the device does not have.
  D3DMATRIX* Transform(D3DTRANSFORMSTATETYPE type);
  // Indices of the lights that light vertices (the first kMaxActiveLights enabled, by index),
  // in the order of the program's light slots: by kind (point, spot, directional), then index.
  int ActiveLights(DWORD* indices) const;
};

D3DMATRIX IdentityMatrix();
// Row-vector product a·b ("a first, then b").
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b);

}  // namespace d3d
