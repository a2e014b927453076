// The device states the sprite and the font set for drawing screen-space quads, and a saver that
// records what they replace and puts it back. Values are read with the device's Get calls and
// kept in fixed arrays, so a Begin/End pair allocates nothing.
// Depends on: platform/d3d/device.h.
#pragma once
#include <array>

#include "platform/d3d/device.h"

namespace d3dx {

// Pre-transformed screen vertex: position in pixels (z 0, rhw 1), colour, texture coordinate.
struct ScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kScreenVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// How stage 0 samples the image: smooth for sprites (they scale and rotate), nearest for text
// (glyphs sit on whole pixels).
enum class Sampling { Linear, Point };

class ScreenStates {
 public:
  // Saves the states listed in screen_states.cpp, the vertex shader, stage 0's texture and stream 0,
  // then sets the screen-drawing values: alpha blending (SRCALPHA, INVSRCALPHA), alpha test
  // GREATER 0, no culling, lighting, fog, specular, vertex blending, stencil or depth test and
  // writes, stage 0 modulating texture by diffuse colour and alpha, stage 1 off, clamped sampling.
  void Apply(IDirect3DDevice8* device, Sampling sampling);
  // Puts back everything Apply changed. Does nothing when nothing is applied.
  void Restore(IDirect3DDevice8* device);
  bool Applied() const { return applied_; }

 private:
  static constexpr size_t kMaxStates = 32;
  bool applied_ = false;
  std::array<DWORD, kMaxStates> renderStates_{};
  std::array<DWORD, kMaxStates> stageStates_{};
  DWORD vertexShader_ = 0;
  IDirect3DBaseTexture8* texture_ = nullptr;  // one reference held while applied
  IDirect3DVertexBuffer8* stream_ = nullptr;  // one reference held while applied
  UINT streamStride_ = 0;
};

}  // namespace d3dx
