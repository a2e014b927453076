// Defaults of a fresh device and the small helpers around the recorded state.
// Depends on: platform/d3d/state.h.
#include "platform/d3d/state.h"

#include <cstring>
#include <utility>

namespace d3d {

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m;
  // m starts uninitialised; the memset clears all sixteen elements before the four diagonal
  // elements are set to 1.
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Element (i, j) is row i of a dotted with column j of b, so with row vectors v·(a·b) = (v·a)·b
// and a applies first. Example: a with _41 = 1 (translate x by 1) and b scaling by 2 give r._41 =
// 2 and r._11 = 2.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

void DeviceState::Reset(bool autoDepth, DWORD width, DWORD height) {
  // Render states the table below does not name keep this 0 as their default.
  std::memset(renderStates, 0, sizeof renderStates);
  struct Default {
    D3DRENDERSTATETYPE state;
    DWORD value;
  };
  // Float-valued states hold the bit pattern from FloatBits, so FOGEND 1.0 is stored as the
  // float's bits, not as the integer 1.
  const Default kRenderDefaults[] = {
      {D3DRS_ZENABLE, autoDepth ? DWORD{D3DZB_TRUE} : DWORD{D3DZB_FALSE}},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_LASTPIXEL, TRUE},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_FOGEND, FloatBits(1.0f)},
      {D3DRS_FOGDENSITY, FloatBits(1.0f)},
      {D3DRS_STENCILFAIL, 1},  // KEEP
      {D3DRS_STENCILZFAIL, 1},
      {D3DRS_STENCILPASS, 1},
      {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
      {D3DRS_STENCILMASK, 0xFFFFFFFFu},
      {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
      {D3DRS_CLIPPING, TRUE},
      {D3DRS_LIGHTING, TRUE},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_LOCALVIEWER, TRUE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
      {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
      {D3DRS_POINTSIZE, FloatBits(1.0f)},
      {D3DRS_POINTSIZE_MIN, FloatBits(1.0f)},
      {D3DRS_POINTSCALE_A, FloatBits(1.0f)},
      {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
      {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
      {D3DRS_PATCHSEGMENTS, FloatBits(1.0f)},
      {D3DRS_POINTSIZE_MAX, FloatBits(64.0f)},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_TWEENFACTOR, FloatBits(0.0f)},
      {D3DRS_BLENDOP, D3DBLENDOP_ADD},
      {D3DRS_POSITIONORDER, 3},  // cubic
      {D3DRS_NORMALORDER, 1},    // linear
  };
  // Each entry indexes renderStates by its state number, so every state in the table must stay
  // below D3D_RENDERSTATE_COUNT.
  for (const Default& d : kRenderDefaults) renderStates[d.state] = d.value;

  std::memset(stageStates, 0, sizeof stageStates);
  // Only stage 0 modulates colour and selects texture alpha; every later stage starts disabled.
  // Stage s reads texture-coordinate set s by default.
  for (DWORD s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s) {
    DWORD* t = stageStates[s];
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    t[D3DTSS_TEXCOORDINDEX] = s;
    t[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    t[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    t[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    t[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    t[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    t[D3DTSS_MAXANISOTROPY] = 1;
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }

  // Every transform starts as identity, including all 256 world matrices, so a blend that reads a
  // world matrix never set gets identity.
  view = projection = IdentityMatrix();
  for (D3DMATRIX& m : textureMatrices) m = IdentityMatrix();
  for (D3DMATRIX& m : world) m = IdentityMatrix();
  // 0 means only WORLDMATRIX(0) counts as set until a higher index is written.
  highestWorldSet = 0;
  // The viewport covers the whole width by height target with depth range 0 to 1.
  viewport = D3DVIEWPORT8{0, 0, width, height, 0.0f, 1.0f};
  std::memset(&material, 0, sizeof material);
  // Clearing the vector removes every slot, so no light exists or is enabled until one is set
  // again.
  lights.clear();
  std::memset(constants, 0, sizeof constants);
}

// The pointer aims into this state and stays valid while the DeviceState lives; callers write
// through it to set a matrix.
D3DMATRIX* DeviceState::Transform(D3DTRANSFORMSTATETYPE type) {
  DWORD t = type;
  if (t == D3DTS_VIEW) return &view;
  if (t == D3DTS_PROJECTION) return &projection;
  if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return &textureMatrices[t - D3DTS_TEXTURE0];
  // World matrices are numbered from 256: WORLDMATRIX(3) is 259 and maps to world[3]; 512 and
  // above fall through to null.
  if (t >= 256 && t < 256 + kMaxWorldMatrices) return &world[t - 256];
  return nullptr;
}

// indices needs room for kMaxActiveLights entries. The scan stops at the eighth enabled light, so
// later enabled lights are left out whatever their kind.
int DeviceState::ActiveLights(DWORD* indices) const {
  int n = 0;
  for (DWORD i = 0; i < lights.size() && n < static_cast<int>(kMaxActiveLights); ++i)
    if (lights[i].enabled) indices[n++] = i;
  // Slot order: by kind, then by index, so the same lights enabled in another order take the
  // same slots (and the same program). An insertion sort: stable, and it allocates nothing.
  auto kind = [&](DWORD index) { return lights[index].light.Type & 3; };
  // Example: enabled lights 0 (kind 3), 2 (kind 1) and 5 (kind 1) collect as [0, 2, 5] and sort to
  // [2, 5, 0]; lights 2 and 5 keep their order because a swap needs a strictly smaller kind.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && kind(indices[j]) < kind(indices[j - 1]); --j) std::swap(indices[j], indices[j - 1]);
  return n;
}

}  // namespace d3d
