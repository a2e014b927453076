// The key builder: a table of states and the key fields they must give, and the key's byte
// comparison (states that are uniforms never change it).
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/d3d/ff_key.h"

namespace {

using namespace d3d;

struct KeyCase {
  const char* name;
  DWORD fvf;                                   // 0 = the tween declaration
  uint32_t textured;                           // stages with a texture
  std::function<void(DeviceState&)> setUp;
  std::function<void(const FFKey&)> check;
};

VertexLayout Layout(DWORD fvf) {
  VertexLayout layout;
  if (fvf) {
    EXPECT_TRUE(LayoutFromFvf(fvf, &layout));
  } else {
    const DWORD decl[] = {D3DVSD_STREAM(0),
                          D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                          D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
                          D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
                          D3DVSD_STREAM(1),
                          D3DVSD_REG(D3DVSDE_POSITION2, D3DVSDT_FLOAT3),
                          D3DVSD_REG(D3DVSDE_NORMAL2, D3DVSDT_FLOAT3),
                          D3DVSD_END()};
    EXPECT_TRUE(LayoutFromDeclaration(decl, 64, &layout));
  }
  return layout;
}

void EnableLight(DeviceState& s, DWORD index, D3DLIGHTTYPE type) {
  if (s.lights.size() <= index) s.lights.resize(index + 1);
  s.lights[index].exists = s.lights[index].enabled = true;
  s.lights[index].light.Type = type;
}

TEST(FFKeyTest, StatesGiveTheirKeys) {
  const KeyCase cases[] = {
      {"fresh lit mesh without texture: the cascade ends at stage 0", 0x112, 0, [](DeviceState&) {},
       [](const FFKey& k) {
         EXPECT_EQ(k.position, static_cast<uint32_t>(PositionKind::Transformed));
         EXPECT_EQ(k.normal, 1u);
         EXPECT_EQ(k.texSets, 1u);
         EXPECT_EQ(k.lighting, 1u);
         EXPECT_EQ(k.lightCount, 0u);
         EXPECT_EQ(k.diffuseSource, static_cast<uint32_t>(ColorSource::Material));
         EXPECT_EQ(k.stageCount, 0u);
       }},
      {"textured stage 0", 0x112, 1, [](DeviceState&) {},
       [](const FFKey& k) {
         EXPECT_EQ(k.stageCount, 1u);
         EXPECT_EQ(k.stages[0].colorOp, static_cast<uint32_t>(D3DTOP_MODULATE));
         EXPECT_EQ(k.stages[0].textured, 1u);
         EXPECT_EQ(k.stages[0].alphaOp, static_cast<uint32_t>(D3DTOP_SELECTARG1));
       }},
      {"colour op without a texture argument needs no texture", 0x112, 0,
       [](DeviceState& s) { s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_SELECTARG2; },
       [](const FFKey& k) {
         EXPECT_EQ(k.stageCount, 1u);
         EXPECT_EQ(k.stages[0].textured, 0u);
       }},
      {"an untextured stage 1 ends the cascade there", 0x252, 1,
       [](DeviceState& s) {
         s.stageStates[1][D3DTSS_COLOROP] = D3DTOP_ADD;
         s.stageStates[1][D3DTSS_COLORARG1] = D3DTA_CURRENT;
         s.stageStates[1][D3DTSS_COLORARG2] = D3DTA_TEXTURE;
       },
       [](const FFKey& k) { EXPECT_EQ(k.stageCount, 1u); }},
      {"two textured stages with texture-coordinate generation", 0x252, 3,
       [](DeviceState& s) {
         s.stageStates[1][D3DTSS_COLOROP] = D3DTOP_BLENDTEXTUREALPHA;
         s.stageStates[1][D3DTSS_TEXCOORDINDEX] = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
         s.stageStates[1][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
       },
       [](const FFKey& k) {
         EXPECT_EQ(k.stageCount, 2u);
         EXPECT_EQ(k.stages[1].colorOp, static_cast<uint32_t>(D3DTOP_BLENDTEXTUREALPHA));
         EXPECT_EQ(k.stages[1].texGen, static_cast<uint32_t>(TexGen::Reflection));
         EXPECT_EQ(k.stages[1].texCount, 2u);
         EXPECT_EQ(k.texSets, 3u);
         EXPECT_EQ(k.diffuse, 1u);
         EXPECT_EQ(k.diffuseSource, static_cast<uint32_t>(ColorSource::Diffuse));
       }},
      {"vertex colour ignored without COLORVERTEX", 0x252, 0,
       [](DeviceState& s) { s.renderStates[D3DRS_COLORVERTEX] = FALSE; },
       [](const FFKey& k) { EXPECT_EQ(k.diffuseSource, static_cast<uint32_t>(ColorSource::Material)); }},
      {"screen-space vertices are never lit", D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 1, [](DeviceState&) {},
       [](const FFKey& k) {
         EXPECT_EQ(k.position, static_cast<uint32_t>(PositionKind::Pretransformed));
         EXPECT_EQ(k.lighting, 0u);
       }},
      {"lights: the first 8 enabled by index, in slots by kind", 0x112, 0,
       [](DeviceState& s) {
         EnableLight(s, 2, D3DLIGHT_POINT);
         EnableLight(s, 0, D3DLIGHT_DIRECTIONAL);
         for (DWORD i = 10; i < 20; ++i) EnableLight(s, i, D3DLIGHT_POINT);
       },
       [](const FFKey& k) {
         // Lights 0, 2 and 10..15 light: the seven point lights first, the directional last.
         EXPECT_EQ(k.lightCount, 8u);
         EXPECT_EQ(k.lightTypes, 0x1555u | (D3DLIGHT_DIRECTIONAL << 14));
       }},
      {"linear vertex fog", 0x112, 0,
       [](DeviceState& s) {
         s.renderStates[D3DRS_FOGENABLE] = TRUE;
         s.renderStates[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
       },
       [](const FFKey& k) { EXPECT_EQ(k.fog, static_cast<uint32_t>(FogKind::Linear)); }},
      {"table fog takes precedence and is worked out per pixel", 0x112, 0,
       [](DeviceState& s) {
         s.renderStates[D3DRS_FOGENABLE] = TRUE;
         s.renderStates[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
         s.renderStates[D3DRS_FOGTABLEMODE] = D3DFOG_EXP2;
       },
       [](const FFKey& k) {
         EXPECT_EQ(k.fog, static_cast<uint32_t>(FogKind::Exp2));
         EXPECT_EQ(k.tableFog, 1u);
         EXPECT_EQ(FragmentStageKey(k).fog, static_cast<uint32_t>(FogKind::Exp2));
       }},
      {"fog enabled without a mode is no fog", 0x112, 0, [](DeviceState& s) { s.renderStates[D3DRS_FOGENABLE] = TRUE; },
       [](const FFKey& k) { EXPECT_EQ(k.fog, static_cast<uint32_t>(FogKind::None)); }},
      {"tweening with a second position", 0, 0,
       [](DeviceState& s) { s.renderStates[D3DRS_VERTEXBLEND] = D3DVBF_TWEENING; },
       [](const FFKey& k) {
         EXPECT_EQ(k.blend, static_cast<uint32_t>(BlendKind::Tween));
         EXPECT_EQ(k.position2, 1u);
         EXPECT_EQ(k.normal2, 1u);
       }},
      {"tweening without a second position draws the first", 0x112, 0,
       [](DeviceState& s) { s.renderStates[D3DRS_VERTEXBLEND] = D3DVBF_TWEENING; },
       [](const FFKey& k) { EXPECT_EQ(k.blend, static_cast<uint32_t>(BlendKind::None)); }},
      {"indexed blending of four matrices", 0x111C, 0,
       [](DeviceState& s) {
         s.renderStates[D3DRS_VERTEXBLEND] = D3DVBF_3WEIGHTS;
         s.renderStates[D3DRS_INDEXEDVERTEXBLENDENABLE] = TRUE;
       },
       [](const FFKey& k) {
         EXPECT_EQ(k.blend, static_cast<uint32_t>(BlendKind::Weights));
         EXPECT_EQ(k.blendMatrices, 4u);
         EXPECT_EQ(k.weights, 3u);
         EXPECT_EQ(k.indexed, 1u);
       }},
      {"alpha test and flat shading", 0x112, 0,
       [](DeviceState& s) {
         s.renderStates[D3DRS_ALPHATESTENABLE] = TRUE;
         s.renderStates[D3DRS_ALPHAFUNC] = D3DCMP_GREATER;
         s.renderStates[D3DRS_SHADEMODE] = D3DSHADE_FLAT;
       },
       [](const FFKey& k) {
         EXPECT_EQ(k.alphaTest, static_cast<uint32_t>(D3DCMP_GREATER));
         EXPECT_EQ(k.flatShade, 1u);
       }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceState state;
    state.Reset(true, 64, 64);
    c.setUp(state);
    c.check(BuildKey(state, Layout(c.fvf), c.textured, 0));
  }
}

TEST(FFKeyTest, StageKeysFollowOnlyTheirStage) {
  // Each change keeps one stage's key and moves the other's (or, for light order, neither).
  DeviceState base;
  base.Reset(true, 64, 64);
  base.renderStates[D3DRS_LIGHTING] = TRUE;
  EnableLight(base, 0, D3DLIGHT_DIRECTIONAL);
  EnableLight(base, 1, D3DLIGHT_POINT);
  struct Case {
    const char* name;
    void (*change)(DeviceState&);
    bool vertexMoves, fragmentMoves;
  } cases[] = {
      {"colour op", [](DeviceState& s) { s.stageStates[0][D3DTSS_COLOROP] = D3DTOP_ADD; }, false, true},
      {"alpha test", [](DeviceState& s) {
         s.renderStates[D3DRS_ALPHATESTENABLE] = TRUE;
         s.renderStates[D3DRS_ALPHAFUNC] = D3DCMP_GREATER;
       }, false, true},
      {"normalized normals", [](DeviceState& s) { s.renderStates[D3DRS_NORMALIZENORMALS] = TRUE; }, true, false},
      {"texture coordinate index", [](DeviceState& s) { s.stageStates[0][D3DTSS_TEXCOORDINDEX] = 1; }, true, false},
      {"the same lights in another order",
       [](DeviceState& s) { std::swap(s.lights[0].light.Type, s.lights[1].light.Type); }, false, false},
  };
  const VertexLayout layout = Layout(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
  const FFKey before = BuildKey(base, layout, 1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceState state = base;
    c.change(state);
    const FFKey after = BuildKey(state, layout, 1, 0);
    EXPECT_EQ(!(VertexStageKey(after) == VertexStageKey(before)), c.vertexMoves);
    EXPECT_EQ(!(FragmentStageKey(after) == FragmentStageKey(before)), c.fragmentMoves);
  }
}

TEST(FFKeyTest, UniformStatesLeaveTheKeyAlone) {
  DeviceState state;
  state.Reset(true, 64, 64);
  VertexLayout layout = Layout(0x112);
  FFKey a = BuildKey(state, layout, 1, 0);
  state.renderStates[D3DRS_FOGSTART] = FloatBits(10.0f);
  state.renderStates[D3DRS_AMBIENT] = 0x00202020;
  state.renderStates[D3DRS_TWEENFACTOR] = FloatBits(0.5f);
  state.world[0]._41 = 3.0f;
  state.material.Diffuse.r = 0.5f;
  FFKey b = BuildKey(state, layout, 1, 0);
  EXPECT_TRUE(a == b);
  EXPECT_EQ(FFKeyHash()(a), FFKeyHash()(b));
  EXPECT_FALSE(RenderStateInKey(D3DRS_FOGSTART));
  EXPECT_TRUE(RenderStateInKey(D3DRS_LIGHTING));
  state.renderStates[D3DRS_LIGHTING] = FALSE;
  EXPECT_FALSE(a == BuildKey(state, layout, 1, 0));
}

TEST(FFKeyTest, LayoutsOfTheFormatsInUse) {
  struct Case {
    DWORD fvf;
    DWORD stride;
    DWORD reg;
    uint16_t offset;
  } cases[] = {{D3DFVF_XYZ, 12, D3DVSDE_POSITION, 0},     {0x112, 32, D3DVSDE_TEXCOORD0, 24},
               {0x252, 44, D3DVSDE_DIFFUSE, 24},          {0x252, 44, D3DVSDE_TEXCOORD1, 36},
               {0x111C, 48, D3DVSDE_BLENDINDICES, 24},    {0x111C, 48, D3DVSDE_NORMAL, 28},
               {0x111C, 48, D3DVSDE_TEXCOORD0, 40}};
  for (const Case& c : cases) {
    VertexLayout layout;
    ASSERT_TRUE(LayoutFromFvf(c.fvf, &layout));
    EXPECT_EQ(layout.fvfStride, c.stride) << std::hex << c.fvf;
    const VertexElement* e = layout.Find(c.reg);
    ASSERT_NE(e, nullptr) << std::hex << c.fvf;
    EXPECT_EQ(e->offset, c.offset) << std::hex << c.fvf;
  }
  VertexLayout layout;
  const DWORD unterminated[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3)};
  EXPECT_FALSE(LayoutFromDeclaration(unterminated, 2, &layout));
  const DWORD badRegister[] = {D3DVSD_STREAM(0), D3DVSD_REG(20, D3DVSDT_FLOAT3), D3DVSD_END()};
  EXPECT_FALSE(LayoutFromDeclaration(badRegister, 3, &layout));
  const DWORD withConstant[] = {D3DVSD_STREAM(0), D3DVSD_SKIP(2), D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                D3DVSD_CONST(4, 1), FloatBits(1), FloatBits(2), FloatBits(3), FloatBits(4), D3DVSD_END()};
  ASSERT_TRUE(LayoutFromDeclaration(withConstant, 9, &layout));
  EXPECT_EQ(layout.Find(3)->offset, 8);
  ASSERT_EQ(layout.constants.size(), 5u);
  EXPECT_EQ(layout.constants[0], 4.0f);
  EXPECT_EQ(layout.constants[4], 4.0f);
}

}  // namespace
