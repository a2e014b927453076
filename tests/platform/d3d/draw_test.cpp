// The first draw path: screen-space and transformed quads on exact pixels, texturing with
// modulation, culling by winding, blending and the depth test, read back from a headless device.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d/state.h"
#include "tests/support/device_fixture.h"

namespace d3dtest {
namespace {

TEST_F(DeviceTest, ScreenQuadCoversExactlyItsPixels) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Quad(10, 12, 5, 3, 0xFFFF0000);
  Quad(30, 30, 1, 1, 0xFF00FF00);  // a single pixel
  std::vector<uint32_t> f = Frame();
  for (int y = 11; y <= 15; ++y)
    for (int x = 9; x <= 15; ++x) {
      bool inside = x >= 10 && x <= 14 && y >= 12 && y <= 14;
      EXPECT_TRUE(Near(At(f, x, y), inside ? 0xFFFF0000 : 0xFF000000, 0)) << x << "," << y;
    }
  EXPECT_TRUE(Near(At(f, 30, 30), 0xFF00FF00, 0));
  EXPECT_TRUE(Near(At(f, 31, 30), 0xFF000000, 0));
  EXPECT_TRUE(Near(At(f, 30, 29), 0xFF000000, 0));
  EXPECT_EQ(device_->Counters().drawCalls, 2u);
  EXPECT_EQ(device_->Counters().primitives, 4u);
}

TEST_F(DeviceTest, TransformedQuadLandsOnThePixelCentres) {
  // With identity transforms the positions are clip coordinates. x from -0.515625 to 0.484375 is
  // pixel x 15.5 .. 47.5, so pixels 16..47; y from 0.765625 to 0.265625 covers rows 8..23.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  const float l = -0.515625f, r = 0.484375f, t = 0.765625f, b = 0.265625f;
  const D3DCOLOR c = 0xFF20A0E0;
  ColorVertex v[4] = {{l, t, 0.5f, c, 0, 0}, {r, t, 0.5f, c, 1, 0}, {l, b, 0.5f, c, 0, 1}, {r, b, 0.5f, c, 1, 1}};
  ASSERT_EQ(device_->SetVertexShader(kColorFvf), D3D_OK);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
  std::vector<uint32_t> f = Frame();
  struct Probe {
    int x, y;
    bool inside;
  } probes[] = {{16, 8, true},  {15, 8, false}, {16, 7, false},  {47, 23, true},
                {48, 23, false}, {47, 24, false}, {30, 15, true}};
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(At(f, p.x, p.y), p.inside ? c : 0xFF000000, 1)) << p.x << "," << p.y;
}

TEST_F(DeviceTest, WorldViewProjectionPlaceTheQuad) {
  // World moves the unit quad right, the projection halves it: the quad covers x in
  // [-0.25, 0.25] + 0.5 of clip space, i.e. pixels 40..55 (centre 48).
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  D3DMATRIX world = d3d::IdentityMatrix(), proj = d3d::IdentityMatrix(), view = d3d::IdentityMatrix();
  world._41 = 1.0f;
  proj._11 = proj._22 = 0.5f;
  view._43 = 0.5f;  // moves z; the quad stays inside the depth range
  device_->SetTransform(D3DTS_WORLD, &world);
  device_->SetTransform(D3DTS_VIEW, &view);
  device_->SetTransform(D3DTS_PROJECTION, &proj);
  const D3DCOLOR c = 0xFFFFFF00;
  ColorVertex v[4] = {{-0.5f, 0.5f, 0, c, 0, 0}, {0.5f, 0.5f, 0, c, 1, 0}, {-0.5f, -0.5f, 0, c, 0, 1},
                      {0.5f, -0.5f, 0, c, 1, 1}};
  device_->SetVertexShader(kColorFvf);
  ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 48, 32), c));
  EXPECT_TRUE(Near(At(f, 41, 26), c));
  EXPECT_TRUE(Near(At(f, 36, 32), 0xFF000000));
  EXPECT_TRUE(Near(At(f, 48, 20), 0xFF000000));
  EXPECT_TRUE(Near(At(f, 20, 32), 0xFF000000));

  // Each matrix changed alone reaches the next draw: the projection alone (identity: the quad
  // covers pixels 48..63), then the world alone (identity: pixels 16..47).
  const struct {
    D3DTRANSFORMSTATETYPE changed;
    int litX, darkX;
  } steps[] = {{D3DTS_PROJECTION, 56, 44}, {D3DTS_WORLD, 32, 56}};
  for (const auto& step : steps) {
    const D3DMATRIX identity = d3d::IdentityMatrix();
    device_->SetTransform(step.changed, &identity);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex)), D3D_OK);
    f = Frame();
    EXPECT_TRUE(Near(At(f, step.litX, 32), c)) << step.changed;
    EXPECT_TRUE(Near(At(f, step.darkX, 32), 0xFF000000)) << step.changed;
  }
}

TEST_F(DeviceTest, TextureModulatesTheDiffuseColour) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Ref<IDirect3DTexture8> texture = SolidTexture(8, 0xFF40C0FF);
  device_->SetTexture(0, texture.get());
  // Stage 0 defaults: colour MODULATE(TEXTURE, CURRENT), alpha SELECTARG1(TEXTURE).
  Quad(0, 0, 32, 32, 0xFF808080);
  // Without a texture the same state shows the plain diffuse colour.
  device_->SetTexture(0, nullptr);
  Quad(32, 32, 32, 32, 0xFF808080);
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 16, 16), 0xFF206080, 2));  // 0x40*0.502, 0xC0*0.502, 0xFF*0.502
  EXPECT_TRUE(Near(At(f, 48, 48), 0xFF808080, 1));
}

TEST_F(DeviceTest, XFormatTexturesReadAlphaAsOne) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  Ref<IDirect3DTexture8> texture = SolidTexture(4, 0x00FF0000, D3DFMT_X8R8G8B8);  // alpha byte 0
  device_->SetTexture(0, texture.get());
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  Quad(0, 0, 32, 32, 0xFFFFFFFF);
  Ref<IDirect3DTexture8> argb = SolidTexture(4, 0x00FF0000, D3DFMT_A8R8G8B8);  // the same bytes, alpha 0
  device_->SetTexture(0, argb.get());
  Quad(32, 0, 32, 32, 0xFFFFFFFF);
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 16, 16), 0xFFFF0000));
  EXPECT_TRUE(Near(At(f, 48, 16), 0xFF0000FF));
}

TEST_F(DeviceTest, TargetsWithoutAlphaReadAlphaOne) {
  // The X8R8G8B8 back buffer cleared to transparent black still blends as if its alpha were 1.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  Quad(0, 0, 64, 64, 0x00FF8040);  // source alpha 0 is not written either
  Quad(0, 0, 64, 64, 0xFF408020);
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFF408020, 1));
}

TEST_F(DeviceTest, AlphaTestAgainstTheReference) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device_->SetRenderState(D3DRS_ALPHAREF, 0x80);
  Quad(0, 0, 32, 64, 0x80FF0000);   // equal to the reference: discarded
  Quad(32, 0, 32, 64, 0x81FF0000);  // greater: drawn
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 16, 32), 0xFF000000, 0));
  EXPECT_TRUE(Near(At(f, 48, 32), 0xFFFF0000, 0));
  device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_EQUAL);
  Quad(0, 0, 32, 64, 0x8000FF00);
  EXPECT_TRUE(Near(At(Frame(), 16, 32), 0xFF00FF00, 0));
}

TEST_F(DeviceTest, CullingFollowsScreenWinding) {
  // (10,10) -> (30,10) -> (10,30) runs clockwise on screen (y down): a front face.
  ScreenVertex clockwise[3] = {{10, 10, 0, 1, 0xFFFFFFFF, 0, 0}, {30, 10, 0, 1, 0xFFFFFFFF, 0, 0},
                               {10, 30, 0, 1, 0xFFFFFFFF, 0, 0}};
  ScreenVertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    DWORD cull;
    bool clockwiseShown, counterShown;
  } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  device_->SetVertexShader(kScreenFvf);
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_CULLMODE, c.cull);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex));
    EXPECT_EQ(Red(At(Frame(), 14, 14)), c.clockwiseShown ? 255 : 0) << "cull " << c.cull;
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counter, sizeof(ScreenVertex));
    EXPECT_EQ(Red(At(Frame(), 14, 14)), c.counterShown ? 255 : 0) << "cull " << c.cull;
  }
}

TEST_F(DeviceTest, BlendModes) {
  // Source (255, 128, 0) with alpha 128 over destination (64, 64, 64).
  struct Case {
    DWORD src, dst;
    uint32_t expected;
  } cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0xFFFF8000},        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFFA06020},
      {D3DBLEND_ONE, D3DBLEND_ONE, 0xFFFFC040},          {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0xFF402000},
      {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFFC08040},     {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0xFF402000},
      {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, 0xFF9F6020}, {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0xFF002040},
  };
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  for (const Case& c : cases) {
    device_->SetRenderState(D3DRS_SRCBLEND, c.src);
    device_->SetRenderState(D3DRS_DESTBLEND, c.dst);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
    Quad(0, 0, 64, 64, 0x80FF8000);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), c.expected, 2)) << "blend " << c.src << "/" << c.dst;
  }
}

TEST_F(DeviceTest, DepthTestAndDepthWrites) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Quad(0, 0, 32, 64, 0xFFFF0000, 0.5f);    // left half at depth 0.5
  Quad(0, 0, 64, 64, 0xFF00FF00, 0.7f);    // behind on the left, drawn on the right
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 16, 32), 0xFFFF0000, 0));
  EXPECT_TRUE(Near(At(f, 48, 32), 0xFF00FF00, 0));

  device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  Quad(0, 0, 64, 16, 0xFF0000FF, 0.2f);    // drawn, but leaves depth as it was
  device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  Quad(0, 0, 64, 16, 0xFFFFFFFF, 0.6f);    // fails against 0.5, passes against 0.7
  f = Frame();
  EXPECT_TRUE(Near(At(f, 16, 8), 0xFF0000FF, 0));
  EXPECT_TRUE(Near(At(f, 48, 8), 0xFFFFFFFF, 0));

  device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
  Quad(0, 32, 64, 32, 0xFFFFFF00, 0.6f);   // only where the stored depth is smaller
  f = Frame();
  EXPECT_TRUE(Near(At(f, 16, 48), 0xFFFFFF00, 0));
  EXPECT_TRUE(Near(At(f, 48, 48), 0xFF00FF00, 0));

  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  Quad(0, 32, 64, 32, 0xFF00FFFF, 0.9f);
  EXPECT_TRUE(Near(At(Frame(), 48, 48), 0xFF00FFFF, 0));
}

TEST_F(DeviceTest, ZBiasKeepsTheCoplanarPolygonWithTheHigherBiasInFront) {
  // Two quads at the same depth, red first, blue second: with the depth test LESSEQUAL the
  // second wins unless the first has the higher bias.
  struct Case {
    DWORD redBias, blueBias;
    uint32_t expected;
  } cases[] = {
      {0, 0, 0xFF0000FF}, {1, 0, 0xFFFF0000}, {16, 0, 0xFFFF0000}, {0, 1, 0xFF0000FF},
      {2, 1, 0xFFFF0000}, {1, 1, 0xFF0000FF}, {40, 16, 0xFF0000FF},  // above 16 counts as 16
  };
  for (const Case& c : cases) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetRenderState(D3DRS_ZBIAS, c.redBias);
    Quad(0, 0, 64, 64, 0xFFFF0000, 0.5f);
    device_->SetRenderState(D3DRS_ZBIAS, c.blueBias);
    Quad(0, 0, 64, 64, 0xFF0000FF, 0.5f);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), c.expected, 0)) << "biases " << c.redBias << ", " << c.blueBias;
  }
  device_->SetRenderState(D3DRS_ZBIAS, 0);
}

TEST_F(DeviceTest, BadDrawArgumentsFailWithoutDrawing) {
  ScreenVertex v[3] = {};
  device_->SetVertexShader(kScreenFvf);
  EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, nullptr, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(9), 1, v, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);  // no stream set
  Ref<IDirect3DVertexBuffer8> vb;
  ASSERT_EQ(device_->CreateVertexBuffer(sizeof v, 0, kScreenFvf, D3DPOOL_MANAGED, vb.put()), D3D_OK);
  device_->SetStreamSource(0, vb.get(), sizeof(ScreenVertex));
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // no indices
  Ref<IDirect3DIndexBuffer8> ib;
  ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, ib.put()), D3D_OK);
  device_->SetIndices(ib.get(), 0);
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 1, 1), D3DERR_INVALIDCALL);  // past the end
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
  EXPECT_EQ(device_->SetVertexShader(0), D3DERR_INVALIDCALL);  // no position
  EXPECT_EQ(device_->Counters().drawCalls, 1u);
}

}  // namespace
}  // namespace d3dtest
