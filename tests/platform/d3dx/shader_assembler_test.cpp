// The vertex-shader assembler: one table of instruction lines with the tokens they must give,
// one of lines that must be refused with the reason, plus the version line, comments, def
// constants and the file front end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/shader_tokens.h"
#include "platform/d3d/vs_program.h"
#include "platform/d3dx/shader_assembler.h"
#include "platform/os/report.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_support.h"

namespace {

using namespace d3d;

// Register words for the expected tokens.
DWORD Dst(DWORD type, DWORD n, DWORD mask = 0xF) { return ShaderRegister(type, n) | (mask << D3DSP_WRITEMASK_SHIFT); }
// Builds a source token from the register, the 2-bit-per-component swizzle (0xE4 reads x, y, z, w
// in order), the negate modifier and the relative-address flag. Dst above builds a destination
// token from the register and the write mask, where 0xF writes all four components.
DWORD Src(DWORD type, DWORD n, DWORD swizzle = 0xE4, bool negate = false, bool relative = false) {
  return ShaderRegister(type, n) | (swizzle << D3DVS_SWIZZLE_SHIFT) | (negate ? D3DSPSM_NEG : 0) |
         (relative ? D3DVS_ADDRMODE_RELATIVE : 0);
}
// These short register-type names keep the table rows short enough to read at a glance.
constexpr DWORD R = D3DSPR_TEMP, V = D3DSPR_INPUT, C = D3DSPR_CONST, A = D3DSPR_ADDR, RAST = D3DSPR_RASTOUT,
                ATTR = D3DSPR_ATTROUT, TEX = D3DSPR_TEXCRDOUT;

// Assembles source; the code tokens, or the error text with an empty token list.
std::vector<DWORD> Assemble(const std::string& source, std::string* error = nullptr,
                            std::vector<DWORD>* constants = nullptr) {
  // Raw buffers start null, so the checks below can see whether the assembler filled them; this
  // helper releases each one itself.
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* defs = nullptr;
  std::string message;
  // The file name "test.vsh" becomes the prefix of every error, as in "test.vsh(2): error: ...".
  // The flags argument is 0.
  HRESULT hr = d3dx::AssembleVertexShader("test.vsh", source.data(), source.size(), 0, &defs, &code, &message);
  if (error) *error = message;
  std::vector<DWORD> tokens;
  if (SUCCEEDED(hr)) {
    EXPECT_TRUE(code);
    const DWORD* p = static_cast<const DWORD*>(code->GetBufferPointer());
    // The buffer size is in bytes, so dividing by 4 gives the count of DWORD tokens.
    tokens.assign(p, p + code->GetBufferSize() / 4);
    code->Release();
    // Constants are copied only when assembly succeeds. A null defs buffer leaves the vector empty
    // rather than stale.
    if (constants) {
      constants->clear();
      if (defs) {
        const DWORD* d = static_cast<const DWORD*>(defs->GetBufferPointer());
        constants->assign(d, d + defs->GetBufferSize() / 4);
      }
    }
    if (defs) defs->Release();
  } else {
    // A refused source must return no code buffer. The empty token list then signals failure to
    // the caller.
    EXPECT_FALSE(code);
  }
  return tokens;
}

struct Encoded {
  const char* line;
  std::vector<DWORD> tokens;  // between the version and the end token
};

TEST(ShaderAssembler, EncodesEveryInstructionAndOperandForm) {
  // Swizzle values pack two bits per component from the low end. .x is 0x00; .xy repeats y to give
  // 0x54; .wzyx is 0x1B; .bgra maps b, g, r, a to z, y, x, w, giving 0xC6; .zw gives 0xFE. frc
  // with a full mask and the m4x3, m3x3 and m3x2 forms narrow the written mask, to 0x3, 0x7 and
  // 0x3. oPos, oFog and oPts are rasterizer outputs 0, 1 and 2.
  const Encoded cases[] = {
      {"mov r0, v0", {D3DSIO_MOV, Dst(R, 0), Src(V, 0)}},
      {"add r1.xz, r2, -c3", {D3DSIO_ADD, Dst(R, 1, 0x5), Src(R, 2), Src(C, 3, 0xE4, true)}},
      {"sub r11, r0.wzyx, v15", {D3DSIO_SUB, Dst(R, 11), Src(R, 0, 0x1B), Src(V, 15)}},
      {"mul oD0, r0.x, c95", {D3DSIO_MUL, Dst(ATTR, 0), Src(R, 0, 0x00), Src(C, 95)}},
      {"mad oT7.xy, v7, c4, r1", {D3DSIO_MAD, Dst(TEX, 7, 0x3), Src(V, 7), Src(C, 4), Src(R, 1)}},
      {"dp3 r0.x, v3, c1", {D3DSIO_DP3, Dst(R, 0, 0x1), Src(V, 3), Src(C, 1)}},
      {"dp4 oPos.w, v0, c3", {D3DSIO_DP4, Dst(RAST, 0, 0x8), Src(V, 0), Src(C, 3)}},
      {"rcp r0, r1", {D3DSIO_RCP, Dst(R, 0), Src(R, 1)}},
      {"rsq r0.y, r1.z", {D3DSIO_RSQ, Dst(R, 0, 0x2), Src(R, 1, 0xAA)}},
      {"min r0, r1, r2", {D3DSIO_MIN, Dst(R, 0), Src(R, 1), Src(R, 2)}},
      {"max r0, r1, r2", {D3DSIO_MAX, Dst(R, 0), Src(R, 1), Src(R, 2)}},
      {"slt r0, r1, c0", {D3DSIO_SLT, Dst(R, 0), Src(R, 1), Src(C, 0)}},
      {"sge r0, r1, c0", {D3DSIO_SGE, Dst(R, 0), Src(R, 1), Src(C, 0)}},
      {"exp r0, r1.w", {D3DSIO_EXP, Dst(R, 0), Src(R, 1, 0xFF)}},
      {"expp r0, r1", {D3DSIO_EXPP, Dst(R, 0), Src(R, 1)}},
      {"log r0, r1", {D3DSIO_LOG, Dst(R, 0), Src(R, 1)}},
      {"logp r0, r1", {D3DSIO_LOGP, Dst(R, 0), Src(R, 1)}},
      {"lit r0, r1", {D3DSIO_LIT, Dst(R, 0), Src(R, 1)}},
      {"dst r0, r1, r2", {D3DSIO_DST, Dst(R, 0), Src(R, 1), Src(R, 2)}},
      {"frc r0.xy, r1", {D3DSIO_FRC, Dst(R, 0, 0x3), Src(R, 1)}},
      {"frc r0, r1", {D3DSIO_FRC, Dst(R, 0, 0x3), Src(R, 1)}},
      {"m4x4 oPos, v0, c0", {D3DSIO_M4x4, Dst(RAST, 0), Src(V, 0), Src(C, 0)}},
      {"m4x4 r1, r0, c0", {D3DSIO_M4x4, Dst(R, 1), Src(R, 0), Src(C, 0)}},
      {"m4x3 r0, v0, c92", {D3DSIO_M4x3, Dst(R, 0, 0x7), Src(V, 0), Src(C, 92)}},
      {"m3x4 r0, v3, c4", {D3DSIO_M3x4, Dst(R, 0), Src(V, 3), Src(C, 4)}},
      {"m3x3 r0.xyz, v3, c4", {D3DSIO_M3x3, Dst(R, 0, 0x7), Src(V, 3), Src(C, 4)}},
      {"m3x2 r0, v3, r8", {D3DSIO_M3x2, Dst(R, 0, 0x3), Src(V, 3), Src(R, 8)}},
      // Relative rows may run past c95 (they read 0).
      {"m4x4 r0, v0, c[a0.x + 94]", {D3DSIO_M4x4, Dst(R, 0), Src(V, 0), Src(C, 94, 0xE4, false, true)}},
      {"nop", {D3DSIO_NOP}},
      // Swizzles: fewer than four letters repeat the last; rgba names the same components.
      {"mov r0, r1.xy", {D3DSIO_MOV, Dst(R, 0), Src(R, 1, 0x54)}},
      {"mov r0, r1.bgra", {D3DSIO_MOV, Dst(R, 0), Src(R, 1, 0xC6)}},
      {"mov r0.xyzw, -v2.yxzw", {D3DSIO_MOV, Dst(R, 0), Src(V, 2, 0xE1, true)}},
      // Relative addressing and the address register.
      {"mov a0.x, v1.x", {D3DSIO_MOV, Dst(A, 0, 0x1), Src(V, 1, 0x00)}},
      {"mov r0, c[a0.x + 12]", {D3DSIO_MOV, Dst(R, 0), Src(C, 12, 0xE4, false, true)}},
      {"mov r0, -c[ 3+a0.x ].zw", {D3DSIO_MOV, Dst(R, 0), Src(C, 3, 0xFE, true, true)}},
      {"mov r0, c[a0.x]", {D3DSIO_MOV, Dst(R, 0), Src(C, 0, 0xE4, false, true)}},
      // Outputs; names are not case-sensitive.
      {"MOV OPOS, V0", {D3DSIO_MOV, Dst(RAST, 0), Src(V, 0)}},
      {"mov oFog.x, r0.w", {D3DSIO_MOV, Dst(RAST, 1, 0x1), Src(R, 0, 0xFF)}},
      {"mov oPts, r0", {D3DSIO_MOV, Dst(RAST, 2), Src(R, 0)}},
      {"mov oD1, r0", {D3DSIO_MOV, Dst(ATTR, 1), Src(R, 0)}},
      // The same constant or input may be read twice.
      {"mad r0, c2, c2, v1", {D3DSIO_MAD, Dst(R, 0), Src(C, 2), Src(C, 2), Src(V, 1)}},
  };
  for (const Encoded& c : cases) {
    // The trace names the failing line among the dozens of cases in the loop.
    SCOPED_TRACE(c.line);
    std::string error;
    std::vector<DWORD> tokens = Assemble(std::string("vs.1.1\n") + c.line + "\n", &error);
    EXPECT_EQ(error, "");
    std::vector<DWORD> expected = {D3DVS_VERSION(1, 1)};
    expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
    expected.push_back(D3DVS_END());
    EXPECT_EQ(tokens, expected);
  }
}

struct Refused {
  const char* source;
  const char* error;  // the whole line of standard error
};

TEST(ShaderAssembler, RefusesWhatDoesNotAssembleWithFileLineAndReason) {
  const Refused cases[] = {
      {"", "test.vsh(1): error: there is no version line (vs.1.0 or vs.1.1)"},
      {"ps.1.1\n", "test.vsh(1): error: 'ps.1.1' is not a vertex shader version (vs.1.0 or vs.1.1)"},
      {"mov r0, v0\n", "test.vsh(1): error: the first line must be the version alone (vs.1.0 or vs.1.1)"},
      {"vs.1.1\nmvo r0, v0\n", "test.vsh(2): error: unknown instruction 'mvo'"},
      {"vs.1.1\n\n  add r0, v0\n", "test.vsh(3): error: add takes 3 operands, not 2"},
      {"vs.1.1\nmov r12, v0\n", "test.vsh(2): error: 'r12' is not a register"},
      {"vs.1.1\nmov r0, v16\n", "test.vsh(2): error: 'v16' is not a register"},
      {"vs.1.1\nmov r0, c96\n", "test.vsh(2): error: 'c96' is not a register"},
      {"vs.1.1\nmov oT8, v0\n", "test.vsh(2): error: 'oT8' is not a register"},
      {"vs.1.1\nmov r0, x0\n", "test.vsh(2): error: 'x0' is not a register"},
      {"vs.1.1\nmov v0, r0\n", "test.vsh(2): error: 'v0' cannot be written"},
      {"vs.1.1\nmov c1, r0\n", "test.vsh(2): error: 'c1' cannot be written"},
      {"vs.1.1\nmov r0, oPos\n", "test.vsh(2): error: output register 'oPos' cannot be read"},
      {"vs.1.1\nmov -r0, r1\n", "test.vsh(2): error: a destination cannot be negated"},
      {"vs.1.1\nmov r0.yx, r1\n", "test.vsh(2): error: '.yx' is not a write mask (components in x, y, z, w order)"},
      {"vs.1.1\nmov r0, r1.xyzwx\n", "test.vsh(2): error: swizzle '.xyzwx' has more than four components"},
      {"vs.1.1\nmov r0, r1.q\n", "test.vsh(2): error: '.q' is not a swizzle"},
      {"vs.1.1\nadd r0, c0, c1\n", "test.vsh(2): error: more than one constant register is read"},
      {"vs.1.1\nadd r0, v0, v1\n", "test.vsh(2): error: more than one input register is read"},
      {"vs.1.1\nadd r0, c[a0.x + 1], c1\n", "test.vsh(2): error: more than one constant register is read"},
      {"vs.1.1\nadd a0.x, r0, r1\n", "test.vsh(2): error: a0 can only be written by mov"},
      {"vs.1.1\nmov a0, r0\n", "test.vsh(2): error: a0 is written as a0.x"},
      {"vs.1.1\nmov r0, a0\n", "test.vsh(2): error: a0 can only be read as a constant index"},
      {"vs.1.0\nmov a0.x, r0\n", "test.vsh(2): error: a0 needs vs.1.1"},
      {"vs.1.0\nmov r0, c[a0.x + 1]\n", "test.vsh(2): error: relative addressing needs vs.1.1"},
      {"vs.1.1\nmov r0, c[a0.x + 1\n", "test.vsh(2): error: ']' is missing in 'c[a0.x + 1'"},
      {"vs.1.1\nmov r0, c[a0.y + 1]\n", "test.vsh(2): error: 'c[a0.y + 1]' is not a constant register"},
      {"vs.1.1\nfrc r0.z, r1\n", "test.vsh(2): error: frc writes only .y or .xy"},
      {"vs.1.1\nm3x3 r0.w, v0, c0\n", "test.vsh(2): error: m3x3 cannot write that component"},
      {"vs.1.1\nm4x4 r0, v0, -c0\n", "test.vsh(2): error: the matrix of m4x4 takes no swizzle or negation"},
      {"vs.1.1\nm4x4 r0, v0, c93\n", "test.vsh(2): error: the rows of m4x4 run past the last register"},
      {"vs.1.1\nm4x4 r0, r0, c0\n", "test.vsh(2): error: m4x4 cannot write the register its vector is read from ('r0')"},
      {"vs.1.1\nm3x3 r1.xyz, r1, c0\n",
       "test.vsh(2): error: m3x3 cannot write the register its vector is read from ('r1.xyz')"},
      {"vs.1.1\nm3x4 r2, -r2.zyxw, c4\n", "test.vsh(2): error: m3x4 cannot write the register its vector is read from ('r2')"},
      {"vs.1.1\nm4x3 r11.xyz, r11, c[a0.x + 2]\n",
       "test.vsh(2): error: m4x3 cannot write the register its vector is read from ('r11.xyz')"},
      {"vs.1.1\nm3x2 r3.xy, r3, c0\n", "test.vsh(2): error: m3x2 cannot write the register its vector is read from ('r3.xy')"},
      {"vs.1.1\nmov oFog.y, r0\n", "test.vsh(2): error: oFog and oPts are written through .x"},
      {"vs.1.1\nmov r0, , r1\n", "test.vsh(2): error: an operand is missing"},
      {"vs.1.1\n#define X\n", "test.vsh(2): error: preprocessor lines are not supported"},
      {"vs.1.1\n/* open\nmov r0, v0\n", "test.vsh(2): error: the comment started with /* is not closed"},
      {"vs.1.1\nmov r0, v0\ndef c0, 1, 2, 3, 4\n", "test.vsh(3): error: def must come before the first instruction"},
      {"vs.1.1\ndef c0, 1, 2, 3\n", "test.vsh(2): error: def takes a constant register and four numbers"},
      {"vs.1.1\ndef c0, 1, 2, 3, four\n", "test.vsh(2): error: 'four' is not a number"},
      {"vs.1.1\ndef r0, 1, 2, 3, 4\n", "test.vsh(2): error: def needs a constant register c0..c95, not 'r0'"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.source);
    std::string error;
    // A refusal must give an empty token list and exactly the expected error line.
    EXPECT_TRUE(Assemble(c.source, &error).empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(ShaderAssembler, ReadsCommentsVersionFormsAndDefs) {
  std::vector<DWORD> constants;
  // This source mixes ';' and '//' line comments, leading spaces, a CRLF ending and a block
  // comment that closes mid-line before an instruction. It checks that none of these shifts the
  // tokens or the line count.
  const std::string source =
      "; a comment line\n"
      "// another\n"
      "  vs.1.0   ; the version\r\n"
      "def c5, 1.5, -2, 0.25, 1e2\n"
      "/* a block\n comment */ mov oPos, v0 // trailing\n"
      "mov oD0, c5 ; trailing\n";
  std::string error;
  std::vector<DWORD> tokens = Assemble(source, &error, &constants);
  EXPECT_EQ(error, "");
  const std::vector<DWORD> expected = {D3DVS_VERSION(1, 0), D3DSIO_MOV, Dst(RAST, 0), Src(V, 0),
                                       D3DSIO_MOV,          Dst(ATTR, 0), Src(C, 5), D3DVS_END()};
  EXPECT_EQ(tokens, expected);
  // def values travel as declaration constants, not as code.
  ASSERT_EQ(constants.size(), 6u);
  EXPECT_EQ(constants[0], D3DVSD_CONST(5, 1));
  float values[4];
  // memcpy reads the float bits out of the DWORDs without breaking aliasing rules.
  std::memcpy(values, &constants[1], sizeof values);
  EXPECT_EQ(values[0], 1.5f);
  EXPECT_EQ(values[1], -2.0f);
  EXPECT_EQ(values[2], 0.25f);
  // "1e2" is read as exponent notation, giving 100.
  EXPECT_EQ(values[3], 100.0f);
  EXPECT_EQ(constants[5], D3DVSD_END());

  // The underscore form of the version line gives the same version token as the dotted form.
  EXPECT_EQ(Assemble("vs_1_1\nmov oPos, v0\n").front(), D3DVS_VERSION(1, 1));

  // A caller that takes no constants is told its defs go nowhere.
  ID3DXBuffer* code = nullptr;
  testsupport::StderrCapture stderrCapture;
  ASSERT_EQ(D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), 0, nullptr, &code, nullptr), D3D_OK);
  EXPECT_EQ(stderrCapture.Take(),
            "(memory):4: def constants are not applied (no declaration constants were asked for)\n");
  code->Release();
}

TEST(ShaderAssembler, RefusesMoreThan128Slots) {
  std::string source = "vs.1.1\n";
  // Each m4x4 takes four slots, so 32 of them fill exactly 128 and are accepted.
  for (int i = 0; i < 32; ++i) source += "m4x4 r0, v0, c0\n";
  std::string error;
  EXPECT_FALSE(Assemble(source, &error).empty());
  source += "mov r0, v0\n";
  EXPECT_TRUE(Assemble(source, &error).empty());
  EXPECT_EQ(error, "test.vsh(34): error: the shader needs more than 128 instruction slots");
}

TEST(ShaderAssembler, FileFrontEndReadsResolvedNamesAndNotesFailures) {
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(testsupport::WriteText(dir + "/Wave.vsh", "vs.1.1\nmov oPos, v0\n"));
  ASSERT_TRUE(testsupport::WriteText(dir + "/bad.vsh", "vs.1.1\nmov oPos, v0\nmul r0, v0\n"));
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  // Backslashes and another case find the file.
  std::string name = dir + "\\WAVE.VSH";
  ASSERT_EQ(D3DXAssembleShaderFromFileA(name.c_str(), 0, nullptr, &code, &errors), D3D_OK);
  ASSERT_TRUE(code);
  // Five tokens: the version, the mov opcode, its destination, its source and the end token.
  EXPECT_EQ(code->GetBufferSize(), 5u * 4);
  EXPECT_FALSE(errors);
  code->Release();

  name = dir + "/bad.vsh";
  testsupport::StderrCapture badFile;
  // A bad file prints nothing. Its reason goes to os::RefusalOf under the same name, as "line N:
  // reason" without the path.
  EXPECT_EQ(D3DXAssembleShaderFromFileA(name.c_str(), 0, nullptr, &code, &errors), D3DXERR_INVALIDDATA);
  // Nothing is printed: the reason is noted for the line that reports the file.
  EXPECT_EQ(badFile.Take(), "");
  EXPECT_EQ(os::RefusalOf(name), "does not assemble: line 3: mul takes 3 operands, not 2");
  EXPECT_FALSE(code);
  ASSERT_TRUE(errors);
  // The errors buffer holds one NUL-terminated line, prefixed with the path exactly as the caller
  // gave it.
  EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), (name + "(3): error: mul takes 3 operands, not 2").c_str());
  errors->Release();

  name = dir + "/missing.vsh";
  testsupport::StderrCapture missingFile;
  // A missing file fails the same way, and passing null for the errors pointer is allowed.
  EXPECT_EQ(D3DXAssembleShaderFromFileA(name.c_str(), 0, nullptr, &code, nullptr), D3DXERR_INVALIDDATA);
  EXPECT_EQ(missingFile.Take(), "");
  EXPECT_FALSE(code);

  // From memory, errors name the source "(memory)".
  const char text[] = "vs.1.1\nbad r0\n";
  // Subtracting 1 leaves out the string's terminating NUL, because the length is passed
  // explicitly.
  EXPECT_EQ(D3DXAssembleShader(text, sizeof text - 1, 0, nullptr, &code, &errors), D3DXERR_INVALIDDATA);
  ASSERT_TRUE(errors);
  EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "(memory)(2): error: unknown instruction 'bad'");
  errors->Release();
}

TEST(ShaderAssembler, DamagedSourcesNeverGiveAProgramTheTranslatorCannotRead) {
  // Every byte of a shader using each operand form is replaced in turn by characters that
  // matter to the reader; whatever assembles must translate, and nothing may crash.
  const std::string shader =
      "vs.1.1\ndef c90, 1, 2, 3, 4\nmov a0.x, v1.x\nm4x4 oPos, v0, c0\nmad r1.xz, -c[a0.x + 4].wzyx, r0, v2\n"
      "frc r2.xy, r1\nlogp r3, r1.y // note\nmov oT7, r3 ; end\n";
  // '\0' places a NUL inside the counted source. The other characters are separators, operand
  // punctuation and comment starters, so each replacement lands on something the reader acts on.
  const char replacements[] = {'\0', ' ', ',', '.', '-', '[', ']', '+', ';', '/', '*', '9', 'x', 'c', '\n'};
  int assembled = 0;
  for (size_t i = 0; i < shader.size(); ++i) {
    for (char r : replacements) {
      std::string damaged = shader;
      damaged[i] = r;
      std::string error;
      std::vector<DWORD> tokens = Assemble(damaged, &error);
      // A refused variant must carry a message. An empty error with no tokens would hide why it
      // failed.
      if (tokens.empty()) {
        EXPECT_FALSE(error.empty()) << damaged;
        continue;
      }
      ++assembled;
      std::string glsl;
      // Whatever assembles must also be accepted by the translator, so the assembler never hands
      // on a token stream the translator cannot read.
      EXPECT_TRUE(TranslateVertexProgram(tokens.data(), tokens.size(), &glsl, &error)) << damaged << error;
    }
  }
  // At least one variant must assemble; otherwise the translation check never ran.
  EXPECT_GT(assembled, 0);
}

}  // namespace
