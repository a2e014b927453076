// ZQX_CMaterial: how a scene's surfaces look on the device. Apply sets the material colour, the
// textures of stages 0 and 1 (found by name in the texture store at every call), their texture-
// coordinate generation and operations, and the blending of transparent materials; Restore puts
// back what the next draw expects (textures off, the cull mode that was in force, blending off,
// depth writes on). Depends on texture_store and platform/d3d; the scene gives the device.
#pragma once
#include <string>

#include "platform/d3d/device.h"

class ZQX_CScene;

// Material flag bits.
constexpr DWORD ZQX_MAT_SECOND_TEXTURE = 0x001;    // stage 1 texture by the camera-space reflection
constexpr DWORD ZQX_MAT_STAGE1_MODULATE = 0x002;   // stage 1 colour MODULATE
constexpr DWORD ZQX_MAT_TRANSPARENT = 0x004;       // blending on, no culling, no depth writes
constexpr DWORD ZQX_MAT_ALPHA_MAP = 0x010;         // stage 0 alpha from the texture
constexpr DWORD ZQX_MAT_ENVIRONMENT = 0x020;       // stage 0 by camera-space normals, diffuse colour
constexpr DWORD ZQX_MAT_UNTEXTURED = 0x040;        // diffuse colour, alpha from stage 0's first arg
constexpr DWORD ZQX_MAT_STAGE1_ALPHA_ARG1 = 0x080; // stage 1 alpha SELECTARG1
constexpr DWORD ZQX_MAT_STAGE1_BLEND = 0x100;      // stage 1 colour BLENDTEXTUREALPHA
constexpr DWORD ZQX_MAT_STAGE1_MODALPHA = 0x200;   // stage 1 colour MODULATEALPHA_ADDCOLOR

class ZQX_CMaterial {
 public:
  explicit ZQX_CMaterial(ZQX_CScene* scene) : scene(scene) {}
  virtual ~ZQX_CMaterial() = default;
  // Sets every state the material draws with; reads the cull mode in force first.
  virtual void Apply();
  // Undoes what Apply changed for the next draw (the cull mode read by Apply comes back).
  virtual void Restore();

  DWORD savedCullMode = D3DCULL_CCW;
  ZQX_CScene* scene;  // not owned
  DWORD flags = 0;
  DWORD blendMode = 2;  // 0 SRCALPHA/ONE, 1 SRCALPHA/INVSRCALPHA, anything else ONE/ONE
  float alpha = 0.0f;
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  std::string textureName;   // empty: none
  std::string textureName2;  // empty: none

  // The texture-coordinate transform of environment and reflection mapping: translation (1, 1, 1)
  // then scale 0.5, so a normal component n maps to (n + 1) ÷ 2.
  static D3DMATRIX EnvironmentTransform();
};
