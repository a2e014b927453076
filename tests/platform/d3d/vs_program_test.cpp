// Translated vertex programs against values worked out by hand: each case assembles a short
// program, draws a full-screen quad whose colour oD0 is the result, and reads the pixel back.
// Further tests cover the inputs of the declaration, oPos from constants, oT0, oD1 and oFog into
// the texture stages, declaration constants, and token streams that must be refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d/shader_tokens.h"
#include "platform/d3d/vs_program.h"
#include "platform/d3dx/shader_assembler.h"
#include "tests/support/device_fixture.h"
#include "tests/support/stderr_capture.h"

namespace d3dtest {
namespace {

using d3d::ShaderRegister;

struct ProgramVertex {
  float x, y, z;
  D3DCOLOR color;
  float u, v;
};
const DWORD kDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                              D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR),
                              D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2), D3DVSD_END()};
// The whole screen in clip space, colour 0x80402010, uv (0.25, 0.75).
const ProgramVertex kQuad[4] = {{-1, 1, 0.5f, 0x80402010, 0.25f, 0.75f},
                                {1, 1, 0.5f, 0x80402010, 0.25f, 0.75f},
                                {-1, -1, 0.5f, 0x80402010, 0.25f, 0.75f},
                                {1, -1, 0.5f, 0x80402010, 0.25f, 0.75f}};

struct Constant {
  DWORD reg;
  float value[4];
};

// 0xAARRGGBB of a colour in 0..1.
uint32_t Pack(const float c[4]) {
  auto level = [](float v) { return static_cast<uint32_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return (level(c[3]) << 24) | (level(c[0]) << 16) | (level(c[1]) << 8) | level(c[2]);
}

class VertexProgramTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(RecreateWithAlpha(), D3D_OK);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  }

  // Creates a shader from program text after the version line; the position is passed through
  // unless the text writes oPos. extra: declaration tokens put before the end token.
  DWORD Create(const std::string& text, const std::vector<DWORD>& extra = {}) {
    std::string source = "vs.1.1\n";
    if (text.find("oPos") == std::string::npos) source += "mov oPos, v0\n";
    source += text;
    ID3DXBuffer* code = nullptr;
    EXPECT_EQ(D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), 0, nullptr, &code, nullptr), D3D_OK)
        << source;
    if (!code) return 0;
    std::vector<DWORD> declaration(kDeclaration, kDeclaration + 4);
    declaration.insert(declaration.end(), extra.begin(), extra.end());
    declaration.push_back(D3DVSD_END());
    DWORD handle = 0;
    EXPECT_EQ(device_->CreateVertexShader(declaration.data(), static_cast<const DWORD*>(code->GetBufferPointer()),
                                          &handle, 0),
              D3D_OK);
    code->Release();
    return handle;
  }

  void Draw(DWORD handle, const std::vector<Constant>& constants = {}) {
    for (const Constant& c : constants) ASSERT_EQ(device_->SetVertexShaderConstant(c.reg, c.value, 1), D3D_OK);
    ASSERT_EQ(device_->SetVertexShader(handle), D3D_OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, kQuad, sizeof(ProgramVertex)), D3D_OK);
  }

  // Clears to transparent black, draws the program and returns the frame.
  std::vector<uint32_t> Run(const std::string& text, const std::vector<Constant>& constants = {}) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    DWORD handle = Create(text);
    if (handle) Draw(handle, constants);
    std::vector<uint32_t> frame = Frame();
    if (handle) device_->DeleteVertexShader(handle);
    return frame;
  }
};

struct Case {
  const char* name;
  const char* program;
  std::vector<Constant> constants;
  float expected[4];  // oD0 as it reaches the pixel
};

TEST_F(VertexProgramTest, InstructionsGiveTheirResults) {
  const Case cases[] = {
      {"mov", "mov oD0, c0", {{0, {0.2f, 0.4f, 0.6f, 0.8f}}}, {0.2f, 0.4f, 0.6f, 0.8f}},
      {"add with negated swizzle", "add oD0, c0, -c0.wzyx", {{0, {1, 0.75f, 0.25f, 0.5f}}}, {0.5f, 0.5f, 0, 0}},
      {"sub", "mov r1, c1\nsub oD0, c0, r1", {{0, {1, 0.5f, 0.75f, 1}}, {1, {0.5f, 0.25f, 0.5f, 0}}},
       {0.5f, 0.25f, 0.25f, 1}},
      {"mul by a replicated component", "mov r1, c1\nmul oD0, c0, r1.x",
       {{0, {0.2f, 0.4f, 0.6f, 0.8f}}, {1, {0.5f, 9, 9, 9}}}, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"mad", "mov r1, c1\nmov r2, c2\nmad oD0, c0, r1, r2",
       {{0, {0.5f, 0.5f, 0.5f, 0.5f}}, {1, {0.2f, 0.4f, 0.6f, 1}}, {2, {0.1f, 0.1f, 0.1f, 0.25f}}},
       {0.2f, 0.3f, 0.4f, 0.75f}},
      // Sources are read before the masked write, so a destination that is also a source keeps
      // its old value for every component.
      {"masked write reading its destination", "mov r0, c0\nadd r0.xz, r0.zzxx, r0\nmov oD0, r0",
       {{0, {0.1f, 0.2f, 0.3f, 0.4f}}}, {0.4f, 0.2f, 0.4f, 0.4f}},
      {"temporaries start at 0, oD0 at 1", "add r0, r5, c0\nmov oD0.xy, r0", {{0, {0.3f, 0.6f, 9, 9}}},
       {0.3f, 0.6f, 1, 1}},
      {"dp3 dp4", "dp3 r0.x, c0, c0\ndp4 r0.y, c0, c0\nmov r0.zw, c1\nmov oD0, r0",
       {{0, {0.3f, 0.4f, 0, 0.5f}}, {1, {0, 0, 0.2f, 1}}}, {0.25f, 0.5f, 0.2f, 1}},
      {"min max", "mov r1, c1\nmin r0.xy, c0, r1\nmax r0.zw, c0, r1\nmov oD0, r0",
       {{0, {0.2f, 0.8f, 0.2f, 0.8f}}, {1, {0.6f, 0.4f, 0.6f, 0.4f}}}, {0.2f, 0.4f, 0.6f, 0.8f}},
      {"slt sge", "mov r1, c1\nslt r0.xy, c0, r1\nsge r0.zw, c0, r1\nmov oD0, r0",
       {{0, {0.2f, 0.5f, 0.5f, 0.2f}}, {1, {0.5f, 0.5f, 0.5f, 0.5f}}}, {1, 0, 1, 0}},
      // Scalar instructions read w without a swizzle; rcp of 0 is +infinity (above 1e30).
      {"rcp", "rcp r0.x, c0\nrcp r1, c0.y\nsge r0.y, r1, c1.x\nrcp r0.z, c0.z\nmov r0.w, c1.y\nmov oD0, r0",
       {{0, {2, 0, 8, 4}}, {1, {1e30f, 0.5f, 0, 0}}}, {0.25f, 1, 0.125f, 0.5f}},
      // rsq takes the absolute value; of 0 it is +infinity; of 1 exactly 1.
      {"rsq", "rsq r0.x, c0.x\nrsq r1, c0.y\nsge r0.y, r1, c1.x\nrsq r0.z, c0.z\nrsq r0.w, c0\nmov oD0, r0",
       {{0, {-4, 0, 16, 1}}, {1, {1e30f, 0, 0, 0}}}, {0.5f, 1, 0.25f, 1}},
      // exp 2^-1; log2 0.25 = -2 (times -0.25); log of 0 is -FLT_MAX; log2 8 = 3 (times 0.25).
      {"exp log",
       "exp r0.x, c0.x\nlog r1, c0.y\nmul r0.y, r1, c1.x\nlog r1, c0.z\nslt r0.z, r1, c1.y\nlog r1, c0.w\n"
       "mul r0.w, r1, c1.z\nmov oD0, r0",
       {{0, {-1, 0.25f, 0, 8}}, {1, {-0.25f, -1e30f, 0.25f, 0}}}, {0.5f, 0.5f, 1, 0.75f}},
      // expp(2.5) = (4, 0.5, 5.656854, 1), scaled by (1/8, 1, 1/8, 1).
      {"expp", "expp r0, c0\nmul oD0, r0, c1", {{0, {0, 0, 0, 2.5f}}, {1, {0.125f, 1, 0.125f, 1}}},
       {0.5f, 0.5f, 0.707107f, 1}},
      // logp(10) = (3, 1.25, 3.321928, 1), scaled by (1/4, 1/2, 1/4, 1).
      {"logp", "logp r0, c0.x\nmul oD0, r0, c1", {{0, {10, 0, 0, 0}}, {1, {0.25f, 0.5f, 0.25f, 1}}},
       {0.75f, 0.625f, 0.830482f, 1}},
      // logp of 0 is (-FLT_MAX, 1, -FLT_MAX, 1).
      {"logp of 0", "logp r1, c0.x\nslt r0.xz, r1, c1.x\nmov r0.yw, r1\nmov oD0, r0", {{0, {0, 9, 9, 9}}, {1, {-1e30f, 0, 0, 0}}},
       {1, 1, 1, 1}},
      {"lit", "lit oD0, c0", {{0, {0.5f, 0.8f, 0, 2}}}, {1, 0.5f, 0.64f, 1}},
      {"lit facing away", "lit oD0, c0", {{0, {-0.5f, 0.8f, 0, 2}}}, {1, 0, 0, 1}},
      // dst((., 4, 4, .), (., 0.5, ., 0.5)) = (1, 2, 4, 0.5), scaled by (1, 1/4, 1/8, 1).
      {"dst", "mov r1, c1\ndst r0, c0, r1\nmul oD0, r0, c2",
       {{0, {9, 4, 4, 9}}, {1, {9, 0.5f, 9, 0.5f}}, {2, {1, 0.25f, 0.125f, 1}}}, {1, 0.5f, 0.5f, 0.5f}},
      {"frc", "frc r0.xy, c0\nmov r0.zw, c1\nmov oD0, r0", {{0, {-1.25f, 2.25f, 9, 9}}, {1, {0.5f, 0.5f, 0.5f, 0.5f}}},
       {0.75f, 0.25f, 0.5f, 0.5f}},
      {"m4x4", "mov r1, c8\nm4x4 oD0, r1, c0",
       {{8, {1, 2, 3, 4}},
        {0, {0.1f, 0, 0, 0}},
        {1, {0, 0.1f, 0, 0}},
        {2, {0.1f, 0.1f, 0.1f, 0}},
        {3, {0.05f, 0.05f, 0.05f, 0.05f}}},
       {0.1f, 0.2f, 0.6f, 0.5f}},
      {"m4x3 writes xyz", "mov r1, c8\nmov r0, c9\nm4x3 r0, r1, c0\nmov oD0, r0",
       {{8, {1, 2, 3, 4}}, {9, {0, 0, 0, 0.9f}}, {0, {0, 0, 0, 0.1f}}, {1, {0.1f, 0, 0, 0}}, {2, {0, 0, 0, 0.2f}}},
       {0.4f, 0.1f, 0.8f, 0.9f}},
      {"m3x4 ignores w", "mov r1, c8\nm3x4 oD0, r1, c0",
       {{8, {1, 2, 3, 4}}, {0, {0.1f, 0, 0, 9}}, {1, {0, 0.1f, 0, 9}}, {2, {0, 0, 0.1f, 9}}, {3, {0.1f, 0.1f, 0.1f, 9}}},
       {0.1f, 0.2f, 0.3f, 0.6f}},
      {"m3x3", "mov r1, c8\nmov r0, c9\nm3x3 r0, r1, c0\nmov oD0, r0",
       {{8, {1, 2, 3, 4}}, {9, {0, 0, 0, 0.9f}}, {0, {0.1f, 0, 0, 9}}, {1, {0, 0, 0.1f, 9}}, {2, {0.05f, 0.05f, 0.05f, 9}}},
       {0.1f, 0.3f, 0.3f, 0.9f}},
      {"m3x2 writes xy", "mov r1, c8\nmov r0, c9\nm3x2 r0, r1, c0\nmov oD0, r0",
       {{8, {1, 2, 3, 4}}, {9, {0, 0, 0.7f, 0.9f}}, {0, {0.1f, 0, 0, 9}}, {1, {0, 0.1f, 0, 9}}},
       {0.1f, 0.2f, 0.7f, 0.9f}},
      // a0 takes the floor: 2.7 gives 2, so c[a0.x + 1] is c3.
      {"relative read", "mov a0.x, c0.x\nmov oD0, c[a0.x + 1]", {{0, {2.7f, 0, 0, 0}}, {3, {0.1f, 0.3f, 0.5f, 0.7f}}},
       {0.1f, 0.3f, 0.5f, 0.7f}},
      // Matrix rows through a0: rows past c95 read 0.
      {"relative matrix rows", "mov a0.x, c0.x\nmov r1, c1\nm4x4 oD0, r1, c[a0.x + 94]",
       {{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}, {94, {0.1f, 0.1f, 0.1f, 0.1f}}, {95, {0.05f, 0.05f, 0.05f, 0.05f}}},
       {0.4f, 0.2f, 0, 0}},
      {"relative read past the end is 0", "mov a0.x, c0.x\nmov oD0, c[a0.x + 5]", {{0, {93.2f, 0, 0, 0}}}, {0, 0, 0, 0}},
      {"relative read below c0 is 0", "mov a0.x, c0.x\nmov oD0, c[a0.x]", {{0, {-0.5f, 0, 0, 0}}}, {0, 0, 0, 0}},
      // Inputs: colour 0x80402010 arrives as (r, g, b, a); uv (0.25, 0.75); v3 is not declared.
      {"colour input", "mov oD0, v5", {}, {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f}},
      {"texture-coordinate input", "mov oD0, v7.xyxy", {}, {0.25f, 0.75f, 0.25f, 0.75f}},
      {"undeclared input", "mov oD0, v3", {}, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> frame = Run(c.program, c.constants);
    EXPECT_TRUE(Near(At(frame, 32, 32), Pack(c.expected), 2));
    EXPECT_TRUE(Near(At(frame, 8, 56), Pack(c.expected), 2));
  }
}

TEST_F(VertexProgramTest, PositionFromConstantsAsTheEffectSetsThem) {
  // The transposed matrix in c0..c3 scales x and y by one half: the quad covers the middle.
  std::vector<uint32_t> frame =
      Run("m4x4 oPos, v0, c0\nmov oD0, c4",
          {{0, {0.5f, 0, 0, 0}}, {1, {0, 0.5f, 0, 0}}, {2, {0, 0, 1, 0}}, {3, {0, 0, 0, 1}}, {4, {0, 1, 0, 1}}});
  EXPECT_TRUE(Near(At(frame, 32, 32), 0xFF00FF00));
  EXPECT_TRUE(Near(At(frame, 20, 44), 0xFF00FF00));
  EXPECT_TRUE(Near(At(frame, 4, 4), 0x00000000));
  EXPECT_TRUE(Near(At(frame, 60, 32), 0x00000000));
}

TEST_F(VertexProgramTest, TextureCoordinatesSpecularAndFogReachTheStages) {
  // A 2 x 2 texture with one colour per texel; oT0 (0.75, 0.25) picks the top-right texel.
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * 2], 8);
  texture->UnlockRect(0);
  device_->SetTexture(0, texture.get());
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  std::vector<uint32_t> frame = Run("mov oT0, c0\nmov oD0, c1", {{0, {0.75f, 0.25f, 0, 1}}, {1, {0.5f, 0.5f, 0.5f, 1}}});
  EXPECT_TRUE(Near(At(frame, 32, 32), 0xFF008000));
  device_->SetTexture(0, nullptr);

  // With specular on, oD1 is added to the stages' result.
  device_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  frame = Run("mov oD0, c0\nmov oD1, c1", {{0, {0.25f, 0.25f, 0, 1}}, {1, {0.5f, 0, 0.5f, 0}}});
  EXPECT_TRUE(Near(At(frame, 32, 32), 0xFFBF4080));
  device_->SetRenderState(D3DRS_SPECULARENABLE, FALSE);

  // Fog mixes the fog colour by oFog: 0.25 of blue, 0.75 of red.
  device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
  device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
  frame = Run("mov oD0, c0\nmov oFog.x, c1.x", {{0, {0, 0, 1, 1}}, {1, {0.25f, 0, 0, 0}}});
  EXPECT_TRUE(Near(At(frame, 32, 32), 0xFFBF0040));
}

TEST_F(VertexProgramTest, ConstantsAreSharedAndFixedFunctionFollowsAProgram) {
  // One constant file for every program; a value set before the shader is bound counts.
  const float red[4] = {1, 0, 0, 1};
  ASSERT_EQ(device_->SetVertexShaderConstant(40, red, 1), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  DWORD first = Create("mov oD0, c40");
  DWORD second = Create("mov oD0.xy, c40.yx");
  Draw(first);
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFFFF0000));
  Draw(second);
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFF00FFFF));
  // Changing the constant reaches the program already drawn with.
  Draw(first, {{40, {0, 0, 1, 1}}});
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFF0000FF));
  // Back to fixed function with an FVF: the screen-space quad draws as before.
  Quad(0, 0, 64, 64, 0xFF808080);
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFF808080));
  EXPECT_EQ(device_->DeleteVertexShader(first), D3D_OK);
  EXPECT_EQ(device_->DeleteVertexShader(second), D3D_OK);
}

// A shader deleted while its program is the one in use: the programs built after it, which may
// take the freed program's name, still draw with their own code and uniforms.
TEST_F(VertexProgramTest, ProgramsBuiltAfterADeletedCurrentOneDrawTheirOwn) {
  const float red[4] = {1, 0, 0, 1};
  ASSERT_EQ(device_->SetVertexShaderConstant(40, red, 1), D3D_OK);
  // Each round's fixed-function draw takes a state no program was built for yet: the diffuse
  // colour alone, the texture factor alone, their sum.
  const D3DTEXTUREOP ops[] = {D3DTOP_SELECTARG2, D3DTOP_SELECTARG1, D3DTOP_ADD};
  const uint32_t expected[] = {0xFF404040, 0xFF00C000, 0xFF40FF40};
  device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00C000);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    const DWORD first = Create("mov oD0, c40");
    Draw(first);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFFFF0000));
    ASSERT_EQ(device_->DeleteVertexShader(first), D3D_OK);
    // Another shader, then fixed function.
    const DWORD second = Create("mov oD0.xy, c40.yx");
    Draw(second);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFF00FFFF));
    ASSERT_EQ(device_->DeleteVertexShader(second), D3D_OK);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, ops[round]);
    Quad(0, 0, 64, 64, 0xFF404040);
    EXPECT_TRUE(Near(At(Frame(), 32, 32), expected[round]));
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  }
}

TEST_F(VertexProgramTest, DefConstantsAppliedThroughTheDeclaration) {
  const std::string source = "vs.1.1\ndef c20, 0.2, 0.4, 0.6, 0.8\nmov oPos, v0\nmov oD0, c20\n";
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* constants = nullptr;
  ASSERT_EQ(D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), 0, &constants, &code, nullptr), D3D_OK);
  ASSERT_TRUE(constants);
  std::vector<DWORD> declaration(kDeclaration, kDeclaration + 4);
  const DWORD* c = static_cast<const DWORD*>(constants->GetBufferPointer());
  declaration.insert(declaration.end(), c, c + constants->GetBufferSize() / 4);  // ends with END
  DWORD handle = 0;
  ASSERT_EQ(device_->CreateVertexShader(declaration.data(), static_cast<const DWORD*>(code->GetBufferPointer()),
                                        &handle, 0),
            D3D_OK);
  code->Release();
  constants->Release();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Draw(handle);
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xCC336699));
}

TEST_F(VertexProgramTest, MalformedTokenStreamsAreRefused) {
  using namespace d3d;
  const DWORD mov = D3DSIO_MOV, pos = ShaderRegister(D3DSPR_RASTOUT, 0) | D3DSP_WRITEMASK_ALL,
              v0 = ShaderRegister(D3DSPR_INPUT, 0) | D3DVS_NOSWIZZLE, end = D3DVS_END();
  const std::vector<std::vector<DWORD>> refused = {
      {0xFFFE0200, end},                                                            // not vs.1.x
      {D3DVS_VERSION(1, 1), 0x60, pos, v0, end},                                    // unknown opcode
      {D3DVS_VERSION(1, 1), mov, pos, ShaderRegister(D3DSPR_INPUT, 16), end},       // v16
      {D3DVS_VERSION(1, 1), mov, ShaderRegister(D3DSPR_TEMP, 12) | D3DSP_WRITEMASK_ALL, v0, end},  // r12
      {D3DVS_VERSION(1, 1), mov, ShaderRegister(D3DSPR_INPUT, 1) | D3DSP_WRITEMASK_ALL, v0, end},  // writes v1
      {D3DVS_VERSION(1, 1), mov, pos, v0 | (7u << 24), end},                        // unknown modifier
      {D3DVS_VERSION(1, 1), mov, pos, v0 & ~D3DSP_PARAM_BIT, end},                  // not a register
      {D3DVS_VERSION(1, 1), D3DSIO_COMMENT | (9u << 16), 1, end},                   // comment past the end
  };
  for (const auto& tokens : refused) {
    std::string glsl, error;
    EXPECT_FALSE(TranslateVertexProgram(tokens.data(), tokens.size(), &glsl, &error));
    EXPECT_FALSE(error.empty());
  }
  // Every cut of a valid stream is refused without reading past it.
  const std::vector<DWORD> valid = {D3DVS_VERSION(1, 1), D3DSIO_COMMENT | (1u << 16), 0x12345678, mov, pos, v0, end};
  std::string glsl, error;
  EXPECT_TRUE(TranslateVertexProgram(valid.data(), valid.size(), &glsl, &error)) << error;
  for (size_t n = 0; n < valid.size(); ++n) {
    std::vector<DWORD> cut(valid.begin(), valid.begin() + static_cast<long>(n));
    EXPECT_FALSE(TranslateVertexProgram(cut.data(), cut.size(), &glsl, &error)) << n;
  }
  // A comment whose words look like the end token does not end the program on the device.
  const DWORD commented[] = {D3DVS_VERSION(1, 1), D3DSIO_COMMENT | (2u << 16), end, end, mov, pos, v0, D3DSIO_MOV,
                             ShaderRegister(D3DSPR_ATTROUT, 0) | D3DSP_WRITEMASK_ALL,
                             ShaderRegister(D3DSPR_CONST, 0) | D3DVS_NOSWIZZLE, end};
  EXPECT_EQ(VertexProgramLength(commented, 64), std::size(commented));
  DWORD commentedHandle = 0;
  ASSERT_EQ(device_->CreateVertexShader(kDeclaration, commented, &commentedHandle, 0), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Draw(commentedHandle, {{0, {0, 1, 0, 1}}});
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFF00FF00));
  device_->DeleteVertexShader(commentedHandle);

  // The device refuses such a program and keeps drawing with what it has.
  DWORD handle = 0;
  testsupport::StderrCapture stderrCapture;
  EXPECT_EQ(device_->CreateVertexShader(kDeclaration, refused[1].data(), &handle, 0), D3DERR_INVALIDCALL);
  EXPECT_NE(stderrCapture.Take(), "");
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  Quad(0, 0, 64, 64, 0xFF204060);
  EXPECT_TRUE(Near(At(Frame(), 32, 32), 0xFF204060));
}

}  // namespace
}  // namespace d3dtest
