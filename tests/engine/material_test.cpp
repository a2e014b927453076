// Material states on the device: what Apply sets for each flag and what Restore puts back, read
// back through the device's Get calls.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/material.h"
#include "engine/scene.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Gives each test a scene built on the fixture's device, plus helpers that read device state back
// so the expectations can be plain values.
class MaterialTest : public enginetest::EngineDeviceTest {
 protected:
  // The base SetUp runs first so that device_ exists before its pointer is handed to InitDevice.
  void SetUp() override {
    enginetest::EngineDeviceTest::SetUp();
    scene_ = std::make_unique<ZQX_CScene>();
    scene_->InitDevice(device_.get(), 0);
  }
  void TearDown() override {
    scene_.reset();  // the device outlives the scene
    enginetest::EngineDeviceTest::TearDown();
  }
  // v starts as 0xDEAD, the same value as the test's untouched marker, so the result is 0xDEAD
  // whenever the Get call leaves v unwritten.
  DWORD Rs(D3DRENDERSTATETYPE s) {
    DWORD v = 0xDEAD;
    device_->GetRenderState(s, &v);
    return v;
  }
  DWORD Tss(DWORD stage, D3DTEXTURESTAGESTATETYPE s) {
    DWORD v = 0xDEAD;
    device_->GetTextureStageState(stage, s, &v);
    return v;
  }
  // GetTexture adds a reference to the texture it returns, so the reference is released at once;
  // the pointer is only compared and never used.
  IDirect3DBaseTexture8* Bound(DWORD stage) {
    IDirect3DBaseTexture8* t = nullptr;
    device_->GetTexture(stage, &t);
    if (t) t->Release();
    return t;
  }
  std::unique_ptr<ZQX_CScene> scene_;
};

// All cases run on one device in turn, so each case also checks that Restore leaves nothing behind
// that would change the next case.
TEST_F(MaterialTest, ApplySetsTheStatesOfEachFlag) {
  // Two different colours, so the two files load as two separate textures.
  testsupport::WriteFile("a.bmp", enginetest::Bmp24(4, 4, [](int, int) { return 0x123456u; }));
  testsupport::WriteFile("b.bmp", enginetest::Bmp24(4, 4, [](int, int) { return 0x654321u; }));
  // Both textures are loaded before Apply runs, so Apply can find them by name.
  ZQX_LoadTexture("a.bmp");
  ZQX_LoadTexture("b.bmp");
  // The expected values after Apply for one flags and blendMode pair; untouched in src or dest
  // means Apply must not write that state.
  struct Case {
    DWORD flags, blendMode;
    DWORD stage0Alpha, stage0TexCoord, stage1Color, stage1Alpha;
    DWORD blendOn, src, dest, cull, zwrite;
  };
  const DWORD untouched = 0xDEAD;  // marker: state not changed from the defaults set below
  // Traced from the rows: flag 0x004 turns blending on, turns culling off and stops z writes.
  // blendMode 2 and 7 both give ONE/ONE, 1 gives SRCALPHA/INVSRCALPHA, and 0x014 with mode 0 gives
  // SRCALPHA/ONE. 0x001 enables stage 1 with ADD; adding 0x002, 0x100 or 0x200 picks a different
  // colour op, and 0x080 changes the stage-1 alpha op.
  const Case cases[] = {
      {0x000, 2, D3DTOP_SELECTARG2, 0, D3DTOP_DISABLE, D3DTOP_DISABLE, FALSE, untouched, untouched, D3DCULL_CW, TRUE},
      {0x010, 2, D3DTOP_SELECTARG1, 0, D3DTOP_DISABLE, D3DTOP_DISABLE, FALSE, untouched, untouched, D3DCULL_CW, TRUE},
      {0x040, 2, D3DTOP_SELECTARG1, 0, D3DTOP_DISABLE, D3DTOP_DISABLE, FALSE, untouched, untouched, D3DCULL_CW, TRUE},
      {0x020, 2, D3DTOP_SELECTARG2, D3DTSS_TCI_CAMERASPACENORMAL, D3DTOP_DISABLE, D3DTOP_DISABLE, FALSE, untouched,
       untouched, D3DCULL_CW, TRUE},
      {0x001, 2, D3DTOP_SELECTARG2, 0, D3DTOP_ADD, D3DTOP_SELECTARG2, FALSE, untouched, untouched, D3DCULL_CW, TRUE},
      {0x003, 2, D3DTOP_SELECTARG2, 0, D3DTOP_MODULATE, D3DTOP_SELECTARG2, FALSE, untouched, untouched, D3DCULL_CW,
       TRUE},
      {0x101, 2, D3DTOP_SELECTARG2, 0, D3DTOP_BLENDTEXTUREALPHA, D3DTOP_SELECTARG2, FALSE, untouched, untouched,
       D3DCULL_CW, TRUE},
      {0x201, 2, D3DTOP_SELECTARG2, 0, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTOP_SELECTARG2, FALSE, untouched, untouched,
       D3DCULL_CW, TRUE},
      {0x081, 2, D3DTOP_SELECTARG2, 0, D3DTOP_ADD, D3DTOP_SELECTARG1, FALSE, untouched, untouched, D3DCULL_CW, TRUE},
      {0x004, 2, D3DTOP_SELECTARG2, 0, D3DTOP_DISABLE, D3DTOP_DISABLE, TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DCULL_NONE,
       FALSE},
      {0x014, 0, D3DTOP_SELECTARG1, 0, D3DTOP_DISABLE, D3DTOP_DISABLE, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE,
       D3DCULL_NONE, FALSE},
      {0x004, 1, D3DTOP_SELECTARG2, 0, D3DTOP_DISABLE, D3DTOP_DISABLE, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
       D3DCULL_NONE, FALSE},
      {0x004, 7, D3DTOP_SELECTARG2, 0, D3DTOP_DISABLE, D3DTOP_DISABLE, TRUE, D3DBLEND_ONE, D3DBLEND_ONE, D3DCULL_NONE,
       FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags << " blend " << c.blendMode);
    // Cull is set to CW and both blend factors to the marker before each Apply, so an untouched
    // expectation shows that Apply did not write them.
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device_->SetRenderState(D3DRS_SRCBLEND, untouched);
    device_->SetRenderState(D3DRS_DESTBLEND, untouched);
    ZQX_CMaterial m(scene_.get());
    m.flags = c.flags;
    m.blendMode = c.blendMode;
    m.alpha = 0.5f;
    m.red = 1.0f, m.green = 0.0f, m.blue = 0.0f;
    // The name is in upper case while the file was loaded as a.bmp, yet the bound texture must
    // equal ZQX_GetTexture("a.bmp"), so lookup by name ignores case.
    m.textureName = "A.BMP";
    if (c.flags & 0x001) m.textureName2 = "b.bmp";
    m.Apply();
    // Stage 0 always modulates colour, whatever the flags.
    EXPECT_EQ(Tss(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(Tss(0, D3DTSS_ALPHAOP), c.stage0Alpha);
    EXPECT_EQ(Tss(0, D3DTSS_TEXCOORDINDEX), c.stage0TexCoord);
    EXPECT_EQ(Tss(1, D3DTSS_COLOROP), c.stage1Color);
    EXPECT_EQ(Tss(1, D3DTSS_ALPHAOP), c.stage1Alpha);
    EXPECT_EQ(Bound(0), ZQX_GetTexture("a.bmp"));
    EXPECT_EQ(Bound(1), (c.flags & 0x001) ? ZQX_GetTexture("b.bmp") : nullptr);
    if (c.flags & 0x001) {
      EXPECT_EQ(Tss(1, D3DTSS_TEXCOORDINDEX), D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      EXPECT_EQ(Tss(1, D3DTSS_COLORARG1), D3DTA_CURRENT);
      EXPECT_EQ(Tss(1, D3DTSS_COLORARG2), D3DTA_TEXTURE);
    }
    EXPECT_EQ(Rs(D3DRS_ALPHABLENDENABLE), c.blendOn);
    EXPECT_EQ(Rs(D3DRS_SRCBLEND), c.src);
    EXPECT_EQ(Rs(D3DRS_DESTBLEND), c.dest);
    EXPECT_EQ(Rs(D3DRS_CULLMODE), c.cull);
    EXPECT_EQ(Rs(D3DRS_ZWRITEENABLE), c.zwrite);
    EXPECT_EQ(Rs(D3DRS_DITHERENABLE), static_cast<DWORD>(TRUE));
    // Diffuse takes the colour only for untextured and environment-mapped materials.
    D3DMATERIAL8 mat{};
    device_->GetMaterial(&mat);
    // 0x060 covers 0x020 and 0x040. With either bit, Diffuse takes the red colour (green 0);
    // otherwise green reads 1.0.
    const bool coloured = c.flags & 0x060;
    EXPECT_FLOAT_EQ(mat.Diffuse.g, coloured ? 0.0f : 1.0f);
    EXPECT_FLOAT_EQ(mat.Diffuse.a, 0.5f);
    EXPECT_FLOAT_EQ(mat.Ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(mat.Ambient.a, 0.0f);
    // A scale of 0.5 plus an offset of 0.5 maps a normal component n from [-1, 1] to 0.5n + 0.5,
    // so n = -1 gives 0 and n = 1 gives 1.
    if (c.flags & 0x020) {
      D3DMATRIX t{};
      device_->GetTransform(D3DTS_TEXTURE0, &t);
      EXPECT_FLOAT_EQ(t._11, 0.5f);
      EXPECT_FLOAT_EQ(t._41, 0.5f);  // n = 0 maps to 0.5
      EXPECT_EQ(Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_COUNT2));
    }

    // Restore must return every state that Apply changed to a fixed value and unbind both stages,
    // whichever flags were used.
    m.Restore();
    EXPECT_EQ(Bound(0), nullptr);
    EXPECT_EQ(Bound(1), nullptr);
    EXPECT_EQ(Rs(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CW));  // the mode in force before
    EXPECT_EQ(Rs(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(Rs(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(Tss(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(Tss(0, D3DTSS_TEXCOORDINDEX), 0u);
    EXPECT_EQ(Tss(0, D3DTSS_TEXTURETRANSFORMFLAGS), static_cast<DWORD>(D3DTTFF_DISABLE));
    EXPECT_EQ(Tss(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(Tss(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
  }
}

// Missing files leave both stages unbound rather than failing; Restore still runs afterwards.
TEST_F(MaterialTest, AMaterialWhoseTextureIsMissingDrawsWithoutOne) {
  ZQX_CMaterial m(scene_.get());
  m.textureName = "absent.bmp";
  m.textureName2 = "also-absent.bmp";
  m.flags = 0x001;
  m.Apply();
  EXPECT_EQ(Bound(0), nullptr);
  EXPECT_EQ(Bound(1), nullptr);
  m.Restore();
}

}  // namespace
