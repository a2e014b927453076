// Material states on the device (see material.h).
#include "engine/material.h"

#include "engine/math_types.h"
#include "engine/scene.h"
#include "engine/texture_store.h"

namespace {

// An empty name yields null, so SetTexture unbinds that stage; any other name is looked up in the
// texture store again on every Apply, never cached.
IDirect3DTexture8* TextureNamed(const std::string& name) {
  return name.empty() ? nullptr : ZQX_GetTexture(name.c_str());
}

}  // namespace

D3DMATRIX ZQX_CMaterial::EnvironmentTransform() {
  return (ZQX_CMatrix::Translation(1, 1, 1) * ZQX_CMatrix::Scaling(0.5f)).ToD3D();
}

void ZQX_CMaterial::Apply() {
  IDirect3DDevice8* d = scene ? scene->device : nullptr;
  if (!d) return;
  // The cull mode is read before anything is changed, because the transparent branch turns culling
  // off and Restore writes this saved value back.
  d->GetRenderState(D3DRS_CULLMODE, &savedCullMode);

  D3DMATERIAL8 m{};
  // Diffuse alpha comes from the material's alpha, so the default of 0 gives a fully transparent
  // diffuse alpha; red, green and blue stay white unless the next line replaces them.
  m.Diffuse = {1.0f, 1.0f, 1.0f, alpha};
  m.Ambient = {1.0f, 1.0f, 1.0f, 0.0f};
  if (flags & (ZQX_MAT_UNTEXTURED | ZQX_MAT_ENVIRONMENT)) m.Diffuse.r = red, m.Diffuse.g = green, m.Diffuse.b = blue;
  d->SetMaterial(&m);

  d->SetRenderState(D3DRS_WRAP0, 0);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  // Stage 0 is always set: with an empty textureName it is left without a texture.
  d->SetTexture(0, TextureNamed(textureName));

  // One transform serves both stages: stage 0 with camera-space normals, stage 1 with reflection
  // vectors.
  const D3DMATRIX environment = EnvironmentTransform();
  if (flags & ZQX_MAT_ENVIRONMENT) {
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d->SetTransform(D3DTS_TEXTURE0, &environment);
  }
  if (flags & ZQX_MAT_SECOND_TEXTURE) {
    d->SetTexture(1, TextureNamed(textureName2));
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    d->SetTransform(D3DTS_TEXTURE1, &environment);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    // The first flag present wins, in the order MODULATE, BLEND, MODALPHA; for example flags 0x102
    // give MODULATE, and 0x001 alone gives ADD.
    DWORD op = D3DTOP_ADD;
    if (flags & ZQX_MAT_STAGE1_MODULATE)
      op = D3DTOP_MODULATE;
    else if (flags & ZQX_MAT_STAGE1_BLEND)
      op = D3DTOP_BLENDTEXTUREALPHA;
    else if (flags & ZQX_MAT_STAGE1_MODALPHA)
      op = D3DTOP_MODULATEALPHA_ADDCOLOR;
    d->SetTextureStageState(1, D3DTSS_COLOROP, op);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP,
                            (flags & ZQX_MAT_STAGE1_ALPHA_ARG1) ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
  }
  if (flags & ZQX_MAT_TRANSPARENT) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Source / destination factors by blend mode.
    static constexpr DWORD kBlend[3][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                           {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                           {D3DBLEND_ONE, D3DBLEND_ONE}};
    // Any blendMode above 1 uses the last row; for example blendMode 7 gives ONE/ONE, the default
    // of 2.
    const DWORD mode = blendMode <= 1 ? blendMode : 2;
    d->SetRenderState(D3DRS_SRCBLEND, kBlend[mode][0]);
    d->SetRenderState(D3DRS_DESTBLEND, kBlend[mode][1]);
  }
  d->SetTextureStageState(0, D3DTSS_ALPHAOP,
                          (flags & (ZQX_MAT_ALPHA_MAP | ZQX_MAT_UNTEXTURED)) ? D3DTOP_SELECTARG1 : D3DTOP_SELECTARG2);
  d->SetRenderState(D3DRS_DITHERENABLE, TRUE);
}

// Restore reads the flags again, so they must not change between Apply and Restore, or the stage
// states that Apply set are not undone.
void ZQX_CMaterial::Restore() {
  IDirect3DDevice8* d = scene ? scene->device : nullptr;
  // Without a device Apply also returned early, so savedCullMode was never read and nothing needs
  // undoing.
  if (!d) return;
  d->SetTexture(0, nullptr);
  if (flags & ZQX_MAT_ENVIRONMENT) {
    d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  }
  if (flags & ZQX_MAT_SECOND_TEXTURE) {
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  d->SetRenderState(D3DRS_WRAP0, 0);
  d->SetRenderState(D3DRS_CULLMODE, savedCullMode);
  // Blending off and depth writes on are written whatever the flags, so the next draw starts from
  // these states even after an opaque material.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}
