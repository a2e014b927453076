// State tables of screen-space drawing and their save/restore (see screen_states.h).
// Depends on: platform/d3dx/screen_states.h.
#include "platform/d3dx/screen_states.h"

#include <iterator>

namespace d3dx {

namespace {

struct RenderStateValue {
  D3DRENDERSTATETYPE state;
  DWORD value;
};
struct StageStateValue {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE type;
  DWORD value;
};

// Sprites and text neither need nor write depth: they lie on top of what is already drawn.
constexpr RenderStateValue kRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_WRAP0, 0},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
};

// Filters (entries 10-12) are replaced by POINT for point sampling.
constexpr StageStateValue kStageStates[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
    {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPMAPLODBIAS, 0},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
};
constexpr size_t kFirstFilter = 10, kLastFilter = 12;

static_assert(std::size(kRenderStates) <= 32 && std::size(kStageStates) <= 32);

}  // namespace

void ScreenStates::Apply(IDirect3DDevice8* device, Sampling sampling) {
  if (applied_) Restore(device);
  for (size_t i = 0; i < std::size(kRenderStates); ++i) {
    device->GetRenderState(kRenderStates[i].state, &renderStates_[i]);
    device->SetRenderState(kRenderStates[i].state, kRenderStates[i].value);
  }
  for (size_t i = 0; i < std::size(kStageStates); ++i) {
    const StageStateValue& s = kStageStates[i];
    device->GetTextureStageState(s.stage, s.type, &stageStates_[i]);
    const bool filter = i >= kFirstFilter && i <= kLastFilter;
    const DWORD value = filter && sampling == Sampling::Point ? DWORD(D3DTEXF_POINT) : s.value;
    device->SetTextureStageState(s.stage, s.type, value);
  }
  device->GetVertexShader(&vertexShader_);
  device->SetVertexShader(kScreenVertexFvf);
  device->GetTexture(0, &texture_);
  device->GetStreamSource(0, &stream_, &streamStride_);
  applied_ = true;
}

void ScreenStates::Restore(IDirect3DDevice8* device) {
  if (!applied_) return;
  for (size_t i = 0; i < std::size(kRenderStates); ++i) device->SetRenderState(kRenderStates[i].state, renderStates_[i]);
  for (size_t i = 0; i < std::size(kStageStates); ++i)
    device->SetTextureStageState(kStageStates[i].stage, kStageStates[i].type, stageStates_[i]);
  device->SetVertexShader(vertexShader_);
  device->SetTexture(0, texture_);
  device->SetStreamSource(0, stream_, streamStride_);
  if (texture_) texture_->Release();
  if (stream_) stream_->Release();
  texture_ = nullptr;
  stream_ = nullptr;
  applied_ = false;
}

}  // namespace d3dx
