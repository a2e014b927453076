// The fixed-function pipeline against values worked out by hand: lighting, fog, texture-stage
// operations, texture-coordinate generation, tweening, indexed vertex blending and the program
// cache. Identity transforms make positions clip coordinates unless a test says otherwise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include "platform/d3d/ff_shader.h"
#include "platform/d3d/state.h"
#include "tests/support/device_fixture.h"

namespace d3dtest {
namespace {

struct MeshVertex {  // FVF 0x112
  float x, y, z, nx, ny, nz, u, v;
};

class PipelineTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(RecreateWithAlpha(), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  }

  // Draws a quad with corners (l, t) .. (r, b) at depth z with one normal, through a vertex and
  // a 16-bit index buffer.
  void MeshQuad(float l, float t, float r, float b, float z, D3DVECTOR n) {
    MeshVertex v[4] = {{l, t, z, n.x, n.y, n.z, 0, 0}, {r, t, z, n.x, n.y, n.z, 1, 0}, {l, b, z, n.x, n.y, n.z, 0, 1},
                       {r, b, z, n.x, n.y, n.z, 1, 1}};
    const WORD idx[6] = {0, 1, 2, 2, 1, 3};
    Ref<IDirect3DVertexBuffer8> vb;
    Ref<IDirect3DIndexBuffer8> ib;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_DEFAULT, vb.put()), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(sizeof idx, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, ib.put()),
              D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();
    device_->SetVertexShader(0x112);
    device_->SetStreamSource(0, vb.get(), sizeof(MeshVertex));
    device_->SetIndices(ib.get(), 0);
    ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
  }
  void FullQuad(D3DVECTOR n = {0, 0, -1}) { MeshQuad(-1, 1, 1, -1, 0.5f, n); }

  uint32_t Centre() { return At(Frame(), 32, 32); }
};

D3DLIGHT8 PointLight(float z, float range, float a0, float a1) {
  D3DLIGHT8 l{};
  l.Type = D3DLIGHT_POINT;
  l.Diffuse = {1, 1, 1, 1};
  l.Position = {0, 0, z};
  l.Range = range;
  l.Attenuation0 = a0;
  l.Attenuation1 = a1;
  return l;
}

TEST_F(PipelineTest, PointLightWithAttenuationAndRange) {
  // Corners (+-1, +-1, 0.5), light at (0, 0, 0.5 - sqrt 2): every vertex is 2 away, N.L = 0.7071,
  // attenuation 1 / (1 + 0.5 * 2) = 0.5. Material diffuse (0.8, 0.6, 0.4) gives
  // (0.2828, 0.2121, 0.1414) = (72, 54, 36).
  D3DMATERIAL8 m{};
  m.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
  m.Emissive = {0.1f, 0.2f, 0.3f, 0.0f};
  D3DLIGHT8 light = PointLight(0.5f - std::sqrt(2.0f), 10.0f, 1.0f, 0.5f);
  struct Case {
    const char* name;
    float range;
    D3DCOLOR ambient;
    D3DCOLORVALUE materialAmbient;
    uint32_t expected;
  } cases[] = {
      {"in range: diffuse (72, 54, 36) plus emissive (26, 51, 77)", 10.0f, 0, {0, 0, 0, 0}, 0xFF626971},
      {"out of range: emissive only", 1.5f, 0, {0, 0, 0, 0}, 0xFF1A334D},
      {"global ambient times material ambient", 1.5f, 0x00404040, {1.0f, 0.5f, 0.0f, 0}, 0xFF5A534D},
      {"the global ambient changed alone", 1.5f, 0x00808080, {1.0f, 0.5f, 0.0f, 0}, 0xFF9A734D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    light.Range = c.range;
    m.Ambient = c.materialAmbient;
    device_->SetMaterial(&m);
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_AMBIENT, c.ambient);
    FullQuad();
    EXPECT_TRUE(Near(Centre(), c.expected, 2));
  }
}

TEST_F(PipelineTest, DirectionalLightAndMaterialSources) {
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};  // shines into the screen, onto faces whose normal is -z
  device_->SetLight(1, &light);
  device_->LightEnable(1, TRUE);
  D3DMATERIAL8 m{};
  m.Diffuse = {0.8f, 0.6f, 0.4f, 0.5f};
  device_->SetMaterial(&m);
  FullQuad();
  EXPECT_TRUE(Near(Centre(), 0x80CC9966, 2));  // alpha is the material's diffuse alpha

  // A vertex colour replaces the material diffuse (COLOR1 is the default source).
  struct ColorVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR c;
  };
  const D3DCOLOR c = 0xFFFF00FF;
  ColorVertex v[4] = {{-1, 1, 0.5f, 0, 0, -1, c}, {1, 1, 0.5f, 0, 0, -1, c}, {-1, -1, 0.5f, 0, 0, -1, c},
                      {1, -1, 0.5f, 0, 0, -1, c}};
  device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex));
  EXPECT_TRUE(Near(Centre(), 0xFFFF00FF, 2));
  device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex));
  EXPECT_TRUE(Near(Centre(), 0x80CC9966, 2));

  // Lighting off: the vertex colour as it is; a light facing away: black.
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  ColorVertex dim[4];
  std::memcpy(dim, v, sizeof v);
  for (ColorVertex& d : dim) d.c = 0xFF204060;
  device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, dim, sizeof(ColorVertex));
  EXPECT_TRUE(Near(Centre(), 0xFF204060, 1));
  device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  FullQuad({0, 0, 1});
  EXPECT_TRUE(Near(Centre(), 0x80000000, 1));
}

TEST_F(PipelineTest, SpecularHighlight) {
  // Without a local viewer the eye direction is -z: light along +z onto a -z normal gives
  // N.H = 1, so the vertex specular is light specular times material specular (0.5, 0.25, 0).
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Specular = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  D3DMATERIAL8 m{};
  m.Specular = {0.5f, 0.25f, 0.0f, 1.0f};
  m.Power = 8.0f;
  m.Diffuse = {0, 0, 0, 1};
  device_->SetMaterial(&m);
  device_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  FullQuad();
  EXPECT_TRUE(Near(Centre(), 0xFF000000, 1));  // SPECULARENABLE is off by default
  device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  FullQuad();
  EXPECT_TRUE(Near(Centre(), 0xFF804000, 2));
}

TEST_F(PipelineTest, SpotLightCone) {
  // Light 1 in front of the quad's centre, pointing at it; each corner is sqrt 3 away at 54.7
  // degrees off the axis, N.L = 0.577. A wide cone lights the corners fully, a 60-degree one not.
  D3DLIGHT8 spot = PointLight(-0.5f, 100.0f, 1.0f, 0.0f);
  spot.Type = D3DLIGHT_SPOT;
  spot.Direction = {0, 0, 1};
  spot.Falloff = 1.0f;
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  device_->SetMaterial(&m);
  struct Case {
    float theta, phi;
    uint32_t expected;
  } cases[] = {{3.0f, 3.1f, 0xFF939393}, {1.0f, 1.05f, 0xFF000000}};
  for (const Case& c : cases) {
    spot.Theta = c.theta;
    spot.Phi = c.phi;
    device_->SetLight(0, &spot);
    device_->LightEnable(0, TRUE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    FullQuad();
    EXPECT_TRUE(Near(Centre(), c.expected, 2)) << "theta " << c.theta;
  }
}

TEST_F(PipelineTest, FlatShadingAndFillModes) {
  // Red, green and blue corners: flat shading takes the first vertex's colour.
  ScreenVertex tri[3] = {{4, 4, 0, 1, 0xFFFF0000, 0, 0}, {60, 4, 0, 1, 0xFF00FF00, 0, 0},
                         {4, 60, 0, 1, 0xFF0000FF, 0, 0}};
  device_->SetVertexShader(kScreenFvf);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
  uint32_t smooth = At(Frame(), 20, 20);
  EXPECT_GT(Green(smooth), 40);
  EXPECT_GT(Blue(smooth), 40);
  device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
  EXPECT_TRUE(Near(At(Frame(), 20, 20), 0xFFFF0000, 0));

  // Wireframe draws the edges only.
  device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  Quad(10, 10, 40, 40, 0xFFFFFFFF);
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 20, 30), 0xFF000000, 0));
  device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  Quad(10, 10, 40, 40, 0xFFFFFFFF);
  EXPECT_TRUE(Near(At(Frame(), 20, 30), 0xFFFFFFFF, 0));
}

TEST_F(PipelineTest, LinearAndExponentialFog) {
  // Depth 35 in view space; the projection keeps z / 100 inside the depth range.
  D3DMATRIX view = d3d::IdentityMatrix(), proj = d3d::IdentityMatrix();
  proj._33 = 0.01f;
  device_->SetTransform(D3DTS_PROJECTION, &proj);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
  device_->SetRenderState(D3DRS_FOGSTART, FloatBits(10.0f));
  device_->SetRenderState(D3DRS_FOGEND, FloatBits(110.0f));
  struct Case {
    DWORD mode;
    float depth;
    uint32_t expected;
  } cases[] = {
      {D3DFOG_LINEAR, 35.0f, 0xFFFFBFBF},  // f = 0.75
      {D3DFOG_LINEAR, 60.0f, 0xFFFF8080},  // f = 0.5
      {D3DFOG_LINEAR, 5.0f, 0xFFFFFFFF},   // before the start: no fog
      {D3DFOG_EXP, 35.0f, 0xFFFF7F7F},     // f = exp(-0.02 * 35) = 0.4966
      {D3DFOG_NONE, 35.0f, 0xFFFFFFFF},
  };
  device_->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.02f));
  for (const Case& c : cases) {
    view._43 = c.depth - 0.5f;
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, c.mode);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    FullQuad();
    EXPECT_TRUE(Near(Centre(), c.expected, 2)) << "mode " << c.mode << " depth " << c.depth;
  }
}

TEST_F(PipelineTest, TableFogFollowsEachPixelsDepth) {
  // A white wall in the plane x = z - 4, seen through a 90-degree perspective (eye depth in w):
  // its left edge at depth 1.9 lies just off the left of the picture, its right edge at depth 400
  // near the right. Pixel column X (x = X / 32 - 1 on screen) sees depth 4 / (1 - x). Per-vertex
  // fog, interpolated between the clamped end values 0.955 and 0, would leave nearly the whole
  // wall white; per pixel, linear fog from 1 to 21 gives f = (21 - depth) / 20 in each column.
  const float near = 1.0f, far = 1000.0f;
  D3DMATRIX proj{};
  proj._11 = proj._22 = 1.0f;
  proj._33 = far / (far - near);
  proj._34 = 1.0f;
  proj._43 = -near * far / (far - near);
  const D3DMATRIX identity = d3d::IdentityMatrix();
  device_->SetTransform(D3DTS_VIEW, &identity);
  device_->SetTransform(D3DTS_PROJECTION, &proj);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
  device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);  // table fog takes precedence
  device_->SetRenderState(D3DRS_FOGSTART, FloatBits(1.0f));
  device_->SetRenderState(D3DRS_FOGEND, FloatBits(21.0f));
  device_->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.1f));
  const MeshVertex wall[4] = {{-2.1f, 1.9f, 1.9f, 0, 0, -1, 0, 0}, {396.0f, 400.0f, 400.0f, 0, 0, -1, 1, 0},
                              {-2.1f, -1.9f, 1.9f, 0, 0, -1, 0, 1}, {396.0f, -400.0f, 400.0f, 0, 0, -1, 1, 1}};
  struct Probe {
    int column;
    uint32_t expected;
  };
  struct Case {
    DWORD mode;
    std::vector<Probe> probes;
  } cases[] = {
      // depth 2.667, 4, 8, 16, 32: f 0.917, 0.85, 0.65, 0.25, 0.
      {D3DFOG_LINEAR, {{16, 0xFFFFEAEA}, {32, 0xFFFFD9D9}, {48, 0xFFFFA6A6}, {56, 0xFFFF4040}, {60, 0xFFFF0000}}},
      // f = exp(-0.1 depth): 0.766, 0.670, 0.449, 0.202.
      {D3DFOG_EXP, {{16, 0xFFFFC3C3}, {32, 0xFFFFABAB}, {48, 0xFFFF7272}, {56, 0xFFFF3333}}},
  };
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_FOGTABLEMODE, c.mode);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetVertexShader(0x112);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, wall, sizeof(MeshVertex)), D3D_OK);
    const std::vector<uint32_t> f = Frame();
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(At(f, p.column, 32), p.expected, 3)) << "mode " << c.mode << " column " << p.column;
  }

  // Without the eye depth in w (an orthographic projection), the depth-buffer value is the
  // distance: a quad at depth 0.35 with linear fog from 0 to 1 keeps 0.65 of its colour, where
  // its eye depth (35) would fog it entirely.
  D3DMATRIX flat = d3d::IdentityMatrix();
  flat._33 = 0.01f;
  device_->SetTransform(D3DTS_PROJECTION, &flat);
  device_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
  device_->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
  device_->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
  D3DMATRIX view = identity;
  view._43 = 34.5f;
  device_->SetTransform(D3DTS_VIEW, &view);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  FullQuad();
  EXPECT_TRUE(Near(Centre(), 0xFFFFA6A6, 3));
}

TEST_F(PipelineTest, TextureStageOperations) {
  // Texel T = (128, 64, 255, a 128), diffuse D = (64, 128, 64, a 255), second texel U = (64, 128,
  // 192, a 64). Stage 0 combines T and D; stage 1 combines CURRENT (= T) and U.
  Ref<IDirect3DTexture8> t = SolidTexture(4, 0x808040FF);
  Ref<IDirect3DTexture8> u = SolidTexture(4, 0x404080C0);
  const D3DCOLOR d = 0xFF408040;
  struct Case {
    const char* name;
    DWORD stage;
    DWORD colorOp, alphaOp;
    uint32_t expected;
  } cases[] = {
      {"SELECTARG1", 0, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, 0x808040FF},
      {"SELECTARG2", 0, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2, 0xFF408040},
      {"MODULATE", 0, D3DTOP_MODULATE, D3DTOP_MODULATE, 0x80202040},
      {"ADD", 0, D3DTOP_ADD, D3DTOP_ADD, 0xFFC0C0FF},
      {"BLENDTEXTUREALPHA", 0, D3DTOP_BLENDTEXTUREALPHA, D3DTOP_SELECTARG1, 0x806060A0},
      {"MODULATEALPHA_ADDCOLOR", 0, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTOP_SELECTARG1, 0x80A080FF},
      {"DISABLE", 0, D3DTOP_DISABLE, D3DTOP_DISABLE, 0xFF408040},
      {"stage 1 ADD", 1, D3DTOP_ADD, D3DTOP_SELECTARG1, 0x80C0C0FF},
      {"stage 1 MODULATE", 1, D3DTOP_MODULATE, D3DTOP_SELECTARG2, 0x40202060 + 0x00000060},
      {"stage 1 BLENDTEXTUREALPHA", 1, D3DTOP_BLENDTEXTUREALPHA, D3DTOP_SELECTARG2, 0x405070D0},
      {"stage 1 MODULATEALPHA_ADDCOLOR", 1, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTOP_DISABLE, 0x80A080FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->SetTexture(0, t.get());
    device_->SetTexture(1, c.stage == 1 ? u.get() : nullptr);
    DWORD s0Color = c.stage == 0 ? c.colorOp : D3DTOP_SELECTARG1;
    DWORD s0Alpha = c.stage == 0 ? c.alphaOp : D3DTOP_SELECTARG1;
    device_->SetTextureStageState(0, D3DTSS_COLOROP, s0Color);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, s0Alpha);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, c.stage == 1 ? c.colorOp : D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, c.stage == 1 ? c.alphaOp : D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device_->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    Quad(0, 0, 64, 64, d);
    EXPECT_TRUE(Near(Centre(), c.expected, 2));
  }
  // A stage 1 that reads a texture it does not have ends the cascade: stage 0's result shows.
  device_->SetTexture(1, nullptr);
  device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  Quad(0, 0, 64, 64, d);
  EXPECT_TRUE(Near(Centre(), 0x808040FF, 2));
}

// A 4 x 4 texture: the inner 2 x 2 texels green, the rest red.
Ref<IDirect3DTexture8> Target(IDirect3DDevice8* device) {
  Ref<IDirect3DTexture8> texture;
  EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  D3DLOCKED_RECT locked{};
  texture->LockRect(0, &locked, nullptr, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t c = (x == 1 || x == 2) && (y == 1 || y == 2) ? 0xFF00FF00 : 0xFFFF0000;
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &c, 4);
    }
  texture->UnlockRect(0);
  return texture;
}

TEST_F(PipelineTest, TextureCoordinateGeneration) {
  // M = Translation(1, 1, 1) · Scaling(0.5) maps a generated (x, y, z, 1) to ((x + 1) / 2, (y + 1) / 2).
  Ref<IDirect3DTexture8> texture = Target(device_.get());
  device_->SetTexture(0, texture.get());
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = 0.5f;
  m._41 = m._42 = m._43 = 0.5f;
  m._44 = 1.0f;
  device_->SetTransform(D3DTS_TEXTURE0, &m);

  // Camera-space normal (0, 0, -1): uv (0.5, 0.5) everywhere, an inner texel.
  device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  FullQuad();
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 32, 32), 0xFF00FF00, 1));
  EXPECT_TRUE(Near(At(f, 4, 4), 0xFF00FF00, 1));

  // Reflection of the eye ray: (0, 0, -1/3) in the middle (inner texel), (+-2/3, +-2/3, ...) at
  // the corners, which read uv near 1/6 or 5/6 (outer texels).
  device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  FullQuad();
  f = Frame();
  EXPECT_TRUE(Near(At(f, 32, 32), 0xFF00FF00, 1));
  EXPECT_TRUE(Near(At(f, 2, 2), 0xFFFF0000, 1));
  EXPECT_TRUE(Near(At(f, 61, 61), 0xFFFF0000, 1));

  // Pass-through set 0 with the same matrix: a 2-D set continues with 1, so row 3 translates:
  // uv (0, 0) becomes (0.5, 0.5).
  device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  D3DMATRIX shift = d3d::IdentityMatrix();
  shift._31 = shift._32 = 0.5f;
  shift._11 = shift._22 = 0.0f;
  device_->SetTransform(D3DTS_TEXTURE0, &shift);
  FullQuad();
  EXPECT_TRUE(Near(At(Frame(), 4, 4), 0xFF00FF00, 1));
}

TEST_F(PipelineTest, TweeningBetweenTwoStreams) {
  // Shape A on the left facing the light, shape B on the right with normals along -x.
  const DWORD decl[] = {D3DVSD_STREAM(0),
                        D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                        D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
                        D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
                        D3DVSD_STREAM(1),
                        D3DVSD_REG(D3DVSDE_POSITION2, D3DVSDT_FLOAT3),
                        D3DVSD_REG(D3DVSDE_NORMAL2, D3DVSDT_FLOAT3),
                        D3DVSD_END()};
  DWORD handle = 0;
  ASSERT_EQ(device_->CreateVertexShader(decl, nullptr, &handle, 0), D3D_OK);
  MeshVertex a[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0}, {-0.5f, 1, 0.5f, 0, 0, -1, 1, 0}, {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                     {-0.5f, -1, 0.5f, 0, 0, -1, 1, 1}};
  MeshVertex b[4];
  std::memcpy(b, a, sizeof a);
  for (MeshVertex& v : b) v.x += 1.5f, v.nx = -1.0f, v.nz = 0.0f;
  Ref<IDirect3DVertexBuffer8> va, vb;
  BYTE* p = nullptr;
  for (auto [buffer, data] : {std::pair{&va, a}, std::pair{&vb, b}}) {
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof a, D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING, 0,
                                          D3DPOOL_DEFAULT, buffer->put()),
              D3D_OK);
    (*buffer)->Lock(0, 0, &p, 0);
    std::memcpy(p, data, sizeof a);
    (*buffer)->Unlock();
  }
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0, 0, 1};
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  device_->SetMaterial(&m);
  device_->SetVertexShader(handle);
  device_->SetStreamSource(0, va.get(), sizeof(MeshVertex));
  device_->SetStreamSource(1, vb.get(), sizeof(MeshVertex));
  device_->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
  device_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
  struct Case {
    float t;
    int x;            // column the quad covers now
    uint32_t colour;  // N.L of the blended normal: 1, 0.5 (unnormalised (-0.5, 0, -0.5)), 0
  } cases[] = {{0.0f, 8, 0xFFFFFFFF}, {0.5f, 32, 0xFF808080}, {1.0f, 56, 0xFF000000}};
  for (const Case& c : cases) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device_->SetRenderState(D3DRS_TWEENFACTOR, FloatBits(c.t));
    ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    std::vector<uint32_t> f = Frame();
    EXPECT_TRUE(Near(At(f, c.x, 32), c.colour, 2)) << "t = " << c.t;
    for (int x : {8, 32, 56}) {
      if (x != c.x) {
        EXPECT_TRUE(Near(At(f, x, 32), 0xFF0000FF, 0)) << "t = " << c.t << " x " << x;
      }
    }
  }
  EXPECT_EQ(device_->DeleteVertexShader(handle), D3D_OK);
  EXPECT_EQ(device_->SetVertexShader(handle), D3DERR_INVALIDCALL);
}

TEST_F(PipelineTest, IndexedVertexBlending) {
  struct SkinVertex {  // FVF 0x111C
    float x, y, z, w0, w1, w2;
    uint8_t index[4];
    float nx, ny, nz, u, v;
  };
  // The quad sits left (x -0.75 .. -0.25); WORLDMATRIX(5) moves it right by 1.
  D3DMATRIX moved = d3d::IdentityMatrix();
  moved._41 = 1.0f;
  device_->SetTransform(D3DTS_WORLDMATRIX(5), &moved);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  device_->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_3WEIGHTS);
  device_->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
  device_->SetVertexShader(0x111C);
  struct Case {
    float w0, w1;
    int x;
  } cases[] = {{1.0f, 0.0f, 16}, {0.5f, 0.5f, 32}, {0.0f, 1.0f, 48}, {0.0f, 0.0f, 16}};  // last: w3 = 1 on index 0
  for (const Case& c : cases) {
    SkinVertex v[4];
    const float xs[4] = {-0.75f, -0.25f, -0.75f, -0.25f}, ys[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, c.w0, c.w1, 0.0f, {0, 5, 0, 0}, 0, 0, -1, 0, 0};
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SkinVertex)), D3D_OK);
    std::vector<uint32_t> f = Frame();
    for (int x : {16, 32, 48})
      EXPECT_EQ(Red(At(f, x, 32)), x == c.x ? 255 : 0) << "weights " << c.w0 << "," << c.w1 << " x " << x;
  }
}

TEST_F(PipelineTest, SameStateCompilesOnce) {
  D3DLIGHT8 light = PointLight(-1.0f, 100.0f, 1.0f, 0.0f);
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  FullQuad();
  uint64_t compiles = device_->Counters().programCompiles;
  // Matrices, material and light numbers are uniforms: no new program.
  D3DMATRIX world = d3d::IdentityMatrix();
  for (int i = 0; i < 5; ++i) {
    world._41 = 0.01f * i;
    device_->SetTransform(D3DTS_WORLD, &world);
    D3DMATERIAL8 m{};
    m.Diffuse = {0.1f * i, 0.5f, 0.5f, 1.0f};
    device_->SetMaterial(&m);
    light.Range = 50.0f + i;
    device_->SetLight(0, &light);
    FullQuad();
  }
  EXPECT_EQ(device_->Counters().programCompiles, compiles);
  // A key state compiles a new program once, and going back finds the old one.
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  FullQuad();
  FullQuad();
  EXPECT_EQ(device_->Counters().programCompiles, compiles + 1);
  device_->SetRenderState(D3DRS_FOGENABLE, FALSE);
  FullQuad();
  EXPECT_EQ(device_->Counters().programCompiles, compiles + 1);
  // Preparing at load time compiles then; the draw later compiles nothing.
  device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  EXPECT_EQ(device_->PrepareProgram(), S_OK);
  EXPECT_EQ(device_->Counters().programCompiles, compiles + 2);
  FullQuad();
  EXPECT_EQ(device_->Counters().programCompiles, compiles + 2);
  EXPECT_EQ(device_->Counters().drawCalls, 10u);
}

TEST_F(PipelineTest, LightOrderAndStageChangesReuseCompiles) {
  // A red directional light straight along the normal (N.L = 1) and a green point light at
  // (0, 0, -10): every corner (+-1, +-1, 0.5) sees it at N.L = 10.5 / sqrt(2 + 10.5^2) = 0.991,
  // so white material gives (255, 253, 0) whichever light index holds which light.
  D3DMATERIAL8 m{};
  m.Diffuse = {1, 1, 1, 1};
  device_->SetMaterial(&m);
  D3DLIGHT8 red{};
  red.Type = D3DLIGHT_DIRECTIONAL;
  red.Diffuse = {1, 0, 0, 1};
  red.Direction = {0, 0, 1};
  D3DLIGHT8 green = PointLight(-10.0f, 100.0f, 1.0f, 0.0f);
  green.Diffuse = {0, 1, 0, 1};
  device_->LightEnable(0, TRUE);
  device_->LightEnable(1, TRUE);
  const DeviceCounters& counters = device_->Counters();
  uint64_t programs = 0, stages = 0;
  for (int order = 0; order < 2; ++order) {
    device_->SetLight(order, &green);
    device_->SetLight(1 - order, &red);
    FullQuad();
    EXPECT_TRUE(Near(Centre(), 0xFFFFFD00)) << "order " << order;
    if (order == 0) programs = counters.programCompiles, stages = counters.stageCompiles;
  }
  EXPECT_EQ(counters.programCompiles, programs);
  EXPECT_EQ(counters.stageCompiles, stages);
  // A texture-stage change links a new program from the compiled vertex stage and one new
  // fragment stage: a grey texture modulated, then the lit colour alone.
  Ref<IDirect3DTexture8> grey = SolidTexture(4, 0xFF808080);
  device_->SetTexture(0, grey.get());
  FullQuad();
  EXPECT_TRUE(Near(Centre(), 0xFF807F00));
  programs = counters.programCompiles, stages = counters.stageCompiles;
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  FullQuad();
  EXPECT_TRUE(Near(Centre(), 0xFFFFFD00));
  EXPECT_EQ(counters.programCompiles, programs + 1);
  EXPECT_EQ(counters.stageCompiles, stages + 1);
}

TEST_F(PipelineTest, MipFilterPicksTheLevel) {
  // Level 0 (8 x 8) red, level 1 (4 x 4) green; a 4 x 4 quad minifies by two, so level 1 is the
  // one a mipmapped filter reads. Without a mip filter only level 0 is sampled.
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(device_->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  for (UINT level = 0; level < 2; ++level) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    uint32_t c = level == 0 ? 0xFFFF0000 : 0xFF00FF00;
    for (UINT i = 0; i < (8u >> level) * (8u >> level); ++i) static_cast<uint32_t*>(locked.pBits)[i] = c;
    texture->UnlockRect(level);
  }
  device_->SetTexture(0, texture.get());
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  struct Case {
    DWORD mip, minFilter;
    uint32_t expected;
  } cases[] = {{D3DTEXF_NONE, D3DTEXF_POINT, 0xFFFF0000},
               {D3DTEXF_POINT, D3DTEXF_POINT, 0xFF00FF00},
               {D3DTEXF_LINEAR, D3DTEXF_LINEAR, 0xFF00FF00},
               {D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, 0xFF00FF00}};  // read as LINEAR
  for (const Case& c : cases) {
    device_->SetTextureStageState(0, D3DTSS_MIPFILTER, c.mip);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, c.minFilter);
    device_->SetTextureStageState(0, D3DTSS_MAXANISOTROPY, 4);
    Quad(10, 10, 4, 4, 0xFFFFFFFF);
    EXPECT_TRUE(Near(At(Frame(), 12, 12), c.expected, 2)) << "mip filter " << c.mip;
  }
  // MAXMIPLEVEL 1 keeps the sampler off level 0 even for a magnified quad.
  device_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
  device_->SetTextureStageState(0, D3DTSS_MAXMIPLEVEL, 1);
  Quad(20, 20, 16, 16, 0xFFFFFFFF);
  EXPECT_TRUE(Near(At(Frame(), 28, 28), 0xFF00FF00, 2));
}

TEST_F(PipelineTest, DrawsPastTheStreamAreRefused) {
  Ref<IDirect3DVertexBuffer8> vb;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(MeshVertex), 0, 0x112, D3DPOOL_MANAGED, vb.put()), D3D_OK);
  device_->SetVertexShader(0x112);
  device_->SetStreamSource(0, vb.get(), sizeof(MeshVertex));
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFF00u, 1000), D3DERR_INVALIDCALL);
  // Indices far outside the vertices are drawn without reading outside the buffer.
  Ref<IDirect3DIndexBuffer8> ib;
  ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib.put()), D3D_OK);
  BYTE* p = nullptr;
  ib->Lock(0, 0, &p, 0);
  const WORD wild[3] = {0, 60000, 65535};
  std::memcpy(p, wild, sizeof wild);
  ib->Unlock();
  device_->SetIndices(ib.get(), 1000000);
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3D_OK);
  Frame();
}

TEST_F(PipelineTest, WithoutRobustAccessIndexedDrawsAreCheckedAgainstTheStreams) {
  // On a context without robust buffer access the device reads the indices itself: a draw whose
  // indices (plus the base vertex) select a vertex past the stream is refused.
  device_.reset();
  std::string error;
  window_ = window::CreateHeadless(&error, {kWidth, kHeight}, false);
  ASSERT_TRUE(window_) << error;
  ASSERT_EQ(RecreateWithAlpha(), D3D_OK);
  GLint flags = 0;
  glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
  ASSERT_EQ(flags & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT, 0);
  Ref<IDirect3DVertexBuffer8> vb;
  ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(MeshVertex), 0, 0x112, D3DPOOL_MANAGED, vb.put()), D3D_OK);
  device_->SetVertexShader(0x112);
  device_->SetStreamSource(0, vb.get(), sizeof(MeshVertex));
  struct Case {
    D3DFORMAT format;
    UINT base, start;
    HRESULT expected;
  } cases[] = {{D3DFMT_INDEX16, 0, 0, D3D_OK},           {D3DFMT_INDEX16, 1, 0, D3D_OK},
               {D3DFMT_INDEX16, 2, 0, D3DERR_INVALIDCALL}, {D3DFMT_INDEX16, 0, 3, D3DERR_INVALIDCALL},
               {D3DFMT_INDEX32, 1, 0, D3D_OK},           {D3DFMT_INDEX32, 0, 3, D3DERR_INVALIDCALL}};
  const uint32_t indices[6] = {0, 1, 2, 0, 1, 4};  // the first triangle reaches vertex 2, the second 4
  for (const Case& c : cases) {
    const UINT size = c.format == D3DFMT_INDEX32 ? 4 : 2;
    Ref<IDirect3DIndexBuffer8> ib;
    ASSERT_EQ(device_->CreateIndexBuffer(6 * size, 0, c.format, D3DPOOL_MANAGED, ib.put()), D3D_OK);
    BYTE* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    for (int i = 0; i < 6; ++i) std::memcpy(p + i * size, &indices[i], size);  // little-endian
    ib->Unlock();
    device_->SetIndices(ib.get(), c.base);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, c.start, 1), c.expected)
        << "format " << c.format << " base " << c.base << " start " << c.start;
  }
}

TEST_F(PipelineTest, VertexProgramFrameBuildsWithAProgramBody) {
  // The frame a translated program is put in: inputs, constants and outputs as promised.
  d3d::FFKey key;
  key.vertexProgram = 1;
  key.stageCount = 1;
  key.stages[0].colorOp = D3DTOP_MODULATE;
  key.stages[0].colorArg1 = D3DTA_TEXTURE;
  key.stages[0].colorArg2 = D3DTA_DIFFUSE;
  key.stages[0].alphaOp = D3DTOP_SELECTARG1;
  key.stages[0].alphaArg1 = D3DTA_DIFFUSE;
  key.stages[0].textured = 1;
  key.fog = 1;
  const std::string body =
      "void VertexProgram() {\n"
      "  oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"
      "  oD0 = v5; oT[0] = v7; oFog = c[4].x;\n"
      "}\n";
  std::string sources[2] = {d3d::GenerateProgramVertexShader(key, (1u << 0) | (1u << 5) | (1u << 7), body),
                            d3d::GenerateFragmentShader(key)};
  GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  GLuint program = glCreateProgram();
  for (int i = 0; i < 2; ++i) {
    GLuint shader = glCreateShader(types[i]);
    const char* text = sources[i].c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_TRUE(ok) << sources[i];
    glAttachShader(program, shader);
  }
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_TRUE(linked);
  glDeleteProgram(program);
}

}  // namespace
}  // namespace d3dtest
