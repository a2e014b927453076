// The vertex-program translator: a vs.1.x token stream becomes straight-line GLSL. Each
// instruction reads its sources into temporaries first, computes a vec4 result and stores it
// through the write mask, so a destination that is also a source reads the old value. The
// special results of the instruction set are kept: rcp and rsq of 0 give +infinity, rsq takes
// the absolute value, log of 0 gives -FLT_MAX, relative constant reads outside c0..c95 give 0,
// a0 takes the floor of its source.
// Depends on: platform/d3d/vs_program.h, platform/d3d/shader_tokens.h.
#include "platform/d3d/vs_program.h"

#include <cstdio>

#include "platform/d3d/shader_tokens.h"

namespace d3d {
namespace {

// Helpers every translated program may call.
constexpr const char* kPrologue =
    "const float kInfinity = uintBitsToFloat(0x7F800000u);\n"
    "const float kFltMax = 3.402823466e+38;\n"
    "vec4 r[12];\n"
    "int a0;\n"
    "vec4 cRel(int i) { return i >= 0 && i < 96 ? c[i] : vec4(0.0); }\n"
    "float vsRcp(float v) { return v == 1.0 ? 1.0 : (v == 0.0 ? kInfinity : 1.0 / v); }\n"
    "float vsRsq(float v) { v = abs(v); return v == 1.0 ? 1.0 : (v == 0.0 ? kInfinity : inversesqrt(v)); }\n"
    "float vsLog(float v) { v = abs(v); return v == 0.0 ? -kFltMax : log2(v); }\n"
    "vec4 vsExpp(float v) { float f = floor(v); return vec4(exp2(f), v - f, exp2(v), 1.0); }\n"
    "vec4 vsLogp(float v) {\n"
    "  v = abs(v);\n"
    "  if (v == 0.0) return vec4(-kFltMax, 1.0, -kFltMax, 1.0);\n"
    "  int e;\n"
    "  float m = frexp(v, e);\n"
    "  return vec4(float(e - 1), m * 2.0, log2(v), 1.0);\n"
    "}\n"
    "vec4 vsLit(vec4 s) {\n"
    "  vec4 d = vec4(1.0, 0.0, 0.0, 1.0);\n"
    "  float power = clamp(s.w, -127.9961, 127.9961);\n"
    "  if (s.x > 0.0) {\n"
    "    d.y = s.x;\n"
    "    if (s.y > 0.0) d.z = pow(s.y, power);\n"
    "  }\n"
    "  return d;\n"
    "}\n";

// A register name from a format with one number.
std::string Name(const char* format, DWORD n) {
  // Thirty-two characters hold every format used here with one unsigned number; snprintf truncates
  // rather than writing past text.
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(n));
  return text;
}

// A cursor over the token array. Run and Instruction also advance pos directly, each time after
// checking the remaining count, so pos never passes count.
struct Reader {
  const DWORD* tokens;
  size_t count;
  size_t pos = 0;
  bool Next(DWORD* t) {
    if (pos >= count) return false;
    *t = tokens[pos++];
    return true;
  }
};

class Translator {
 public:
  Translator(const DWORD* tokens, size_t count) : in_{tokens, count} {}

  // On success glsl receives the prologue plus VertexProgram(); on failure glsl is not written and
  // error_ holds the reason.
  bool Run(std::string* glsl) {
    DWORD version;
    if (!in_.Next(&version)) return Fail("the program is empty");
    // Only the exact version words for vs.1.0 and vs.1.1 are accepted; any other minor or major
    // fails here.
    if (version != D3DVS_VERSION(1, 0) && version != D3DVS_VERSION(1, 1))
      return Fail("the program is not vs.1.0 or vs.1.1");
    body_ = kPrologue;
    // The temporaries and a0 are zeroed at the start of each run, so a temporary read before it is
    // written gives 0.
    body_ += "void VertexProgram() {\n  for (int i = 0; i < 12; ++i) r[i] = vec4(0.0);\n  a0 = 0;\n";
    while (true) {
      DWORD token;
      if (!in_.Next(&token)) return Fail("the program has no end token");
      if (token == D3DVS_END()) break;
      if ((token & D3DSI_OPCODE_MASK) == D3DSIO_COMMENT) {
        // The upper 16 bits of a comment token count the words that follow; they are skipped
        // unread after a check that keeps pos within count.
        DWORD words = token >> D3DSI_COMMENTSIZE_SHIFT;
        if (words > in_.count - in_.pos) return Fail("a comment runs past the end");
        in_.pos += words;
        continue;
      }
      // Only the opcode bits are passed on; the other bits of an instruction token are not
      // examined.
      if (!Instruction(token & D3DSI_OPCODE_MASK)) return false;
    }
    body_ += "}\n";
    *glsl = std::move(body_);
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what) {
    // The position is the reader's after the last token read, so it points just past the token
    // that failed.
    error_ = what + " (token " + std::to_string(in_.pos) + ")";
    return false;
  }

  // A source register word as a vec4 expression with its swizzle and negation; row is added to
  // the register number (the rows of a matrix macro).
  bool Source(DWORD t, DWORD row, std::string* out) {
    if (!(t & D3DSP_PARAM_BIT)) return Fail("a source is not a register");
    DWORD type = (t & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT;
    // The row is added before the range checks, so each row of a matrix macro is checked by
    // itself.
    DWORD n = (t & D3DSP_REGNUM_MASK) + row;
    bool relative = (t & D3DVS_ADDRMODE_RELATIVE) != 0;
    std::string base;
    switch (type) {
      case D3DSPR_TEMP:
        if (n >= kShaderTemps) return Fail("temporary register out of range");
        base = Name("r[%u]", n);
        break;
      case D3DSPR_INPUT:
        if (n >= kShaderInputs) return Fail("input register out of range");
        base = Name("v%u", n);
        break;
      case D3DSPR_CONST:
        // A relative read may point anywhere: outside the file it reads 0 when it runs.
        if (!relative && n >= kShaderConstants) return Fail("constant register out of range");
        base = Name(relative ? "cRel(a0 + %u)" : "c[%u]", n);
        break;
      default: return Fail("a source register of a type that cannot be read");
    }
    // This check comes after the switch, so a temporary or input register with the relative bit
    // fails here.
    if (relative && type != D3DSPR_CONST) return Fail("relative addressing of a register other than c");
    DWORD swizzle = (t >> D3DVS_SWIZZLE_SHIFT) & 0xFF;
    if (swizzle != 0xE4) {
      static const char kNames[] = "xyzw";
      base += '.';
      // Two bits per component, x first. Example: swizzle 0x1B gives .wzyx; the identity 0xE4 adds
      // no suffix.
      for (int i = 0; i < 4; ++i) base += kNames[(swizzle >> (2 * i)) & 3];
    }
    DWORD modifier = t & D3DSPSM_MASK;
    if (modifier == D3DSPSM_NEG) base = "-" + base;
    else if (modifier != 0) return Fail("a source modifier vs.1.x does not have");
    *out = base;
    return true;
  }

  // Stores the vec4 "res" through the destination word's mask.
  bool Store(DWORD t) {
    if (!(t & D3DSP_PARAM_BIT)) return Fail("the destination is not a register");
    DWORD type = (t & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT;
    DWORD n = t & D3DSP_REGNUM_MASK;
    // Mask bit 0 is x. Example: mask 0x5 gives swizzle "xz" and the line "r[2].xz = res.xz;".
    DWORD mask = (t >> D3DSP_WRITEMASK_SHIFT) & 0xF;
    std::string swz;
    for (int i = 0; i < 4; ++i)
      if (mask & (1u << i)) swz += "xyzw"[i];
    // With an empty mask nothing is stored, though the instruction's block still computes res.
    if (swz.empty()) return true;
    std::string target;
    switch (type) {
      case D3DSPR_TEMP:
        if (n >= kShaderTemps) return Fail("temporary register out of range");
        target = Name("r[%u]", n);
        break;
      case D3DSPR_ADDR:
        if (n != 0) return Fail("address register out of range");
        // a0 takes only the x component, as a floor: 1.7 gives 1 and -0.5 gives -1.
        if (mask & 1) body_ += "    a0 = int(floor(res.x));\n";
        return true;
      case D3DSPR_RASTOUT:
        // oPos takes the masked vec4; oFog and oPts are scalars, written only when the mask
        // includes x.
        if (n == 0) {
          target = "oPos";
          break;
        }
        if (n > 2) return Fail("rasteriser output out of range");
        if (mask & 1) body_ += std::string("    ") + (n == 1 ? "oFog" : "oPts") + " = res.x;\n";
        return true;
      case D3DSPR_ATTROUT:
        if (n > 1) return Fail("colour output out of range");
        target = Name("oD%u", n);
        break;
      case D3DSPR_TEXCRDOUT:
        if (n >= kShaderTexCoords) return Fail("texture-coordinate output out of range");
        target = Name("oT[%u]", n);
        break;
      default: return Fail("a destination register of a type that cannot be written");
    }
    body_ += "    " + target + "." + swz + " = res." + swz + ";\n";
    return true;
  }

  // Each instruction becomes a braced block of s temporaries, res and the store; the braces scope
  // those names, so each instruction can reuse s0 and res.
  bool Instruction(DWORD opcode) {
    int sources;
    switch (opcode) {
      case D3DSIO_NOP: return true;
      case D3DSIO_DEF: {
        // Constants defined in the code are not applied (they travel in the declaration).
        if (in_.count - in_.pos < 5) return Fail("def runs past the end");
        in_.pos += 5;
        return true;
      }
      case D3DSIO_MOV: case D3DSIO_RCP: case D3DSIO_RSQ: case D3DSIO_EXP: case D3DSIO_LOG: case D3DSIO_EXPP:
      case D3DSIO_LOGP: case D3DSIO_LIT: case D3DSIO_FRC:
        sources = 1;
        break;
      case D3DSIO_MAD: sources = 3; break;
      case D3DSIO_ADD: case D3DSIO_SUB: case D3DSIO_MUL: case D3DSIO_DP3: case D3DSIO_DP4: case D3DSIO_MIN:
      case D3DSIO_MAX: case D3DSIO_SLT: case D3DSIO_SGE: case D3DSIO_DST: case D3DSIO_M4x4: case D3DSIO_M4x3:
      case D3DSIO_M3x4: case D3DSIO_M3x3: case D3DSIO_M3x2:
        sources = 2;
        break;
      default: return Fail("unknown opcode " + std::to_string(opcode));
    }
    DWORD dst;
    DWORD src[3];
    if (!in_.Next(&dst)) return Fail("an instruction runs past the end");
    for (int i = 0; i < sources; ++i)
      if (!in_.Next(&src[i])) return Fail("an instruction runs past the end");
    std::string s[3];
    const bool matrix = opcode >= D3DSIO_M4x4 && opcode <= D3DSIO_M3x2;
    // Matrix macros read only src[0] here; src[1] is read once per row in the default case below.
    const int readNow = matrix ? 1 : sources;
    for (int i = 0; i < readNow; ++i)
      if (!Source(src[i], 0, &s[i])) return false;
    body_ += "  {\n";
    for (int i = 0; i < readNow; ++i) body_ += "    vec4 s" + std::to_string(i) + " = " + s[i] + ";\n";
    std::string res;
    switch (opcode) {
      case D3DSIO_MOV: res = "s0"; break;
      case D3DSIO_ADD: res = "s0 + s1"; break;
      case D3DSIO_SUB: res = "s0 - s1"; break;
      case D3DSIO_MUL: res = "s0 * s1"; break;
      case D3DSIO_MAD: res = "s0 * s1 + s2"; break;
      case D3DSIO_DP3: res = "vec4(dot(s0.xyz, s1.xyz))"; break;
      case D3DSIO_DP4: res = "vec4(dot(s0, s1))"; break;
      case D3DSIO_MIN: res = "min(s0, s1)"; break;
      case D3DSIO_MAX: res = "max(s0, s1)"; break;
      case D3DSIO_SLT: res = "vec4(lessThan(s0, s1))"; break;
      case D3DSIO_SGE: res = "vec4(greaterThanEqual(s0, s1))"; break;
      case D3DSIO_RCP: res = "vec4(vsRcp(s0.w))"; break;
      case D3DSIO_RSQ: res = "vec4(vsRsq(s0.w))"; break;
      case D3DSIO_EXP: res = "vec4(exp2(s0.w))"; break;
      case D3DSIO_LOG: res = "vec4(vsLog(s0.w))"; break;
      case D3DSIO_EXPP: res = "vsExpp(s0.w)"; break;
      case D3DSIO_LOGP: res = "vsLogp(s0.w)"; break;
      case D3DSIO_LIT: res = "vsLit(s0)"; break;
      case D3DSIO_DST: res = "vec4(1.0, s0.y * s1.y, s0.z, s1.w)"; break;
      case D3DSIO_FRC: res = "s0 - floor(s0)"; break;
      default: {
        // Matrix macros: one dot product per row, the rows being consecutive registers.
        const int rows = opcode == D3DSIO_M4x4 || opcode == D3DSIO_M3x4 ? 4 : opcode == D3DSIO_M3x2 ? 2 : 3;
        const bool three = opcode == D3DSIO_M3x4 || opcode == D3DSIO_M3x3 || opcode == D3DSIO_M3x2;
        res = "vec4(";
        for (int k = 0; k < 4; ++k) {
          if (k >= rows) {
            res += ", 0.0";
            continue;
          }
          std::string row;
          // Example: M3x3 with src1 c4 gives vec4(dot(s0.xyz, (c[4]).xyz), dot(s0.xyz,
          // (c[5]).xyz), dot(s0.xyz, (c[6]).xyz), 0.0).
          if (!Source(src[1], static_cast<DWORD>(k), &row)) return false;
          res += (k ? ", " : "") + std::string(three ? "dot(s0.xyz, (" + row + ").xyz)" : "dot(s0, " + row + ")");
        }
        res += ")";
        break;
      }
    }
    // Every result is a vec4, so Store can take any subset of components through the mask.
    body_ += "    vec4 res = " + res + ";\n";
    if (!Store(dst)) return false;
    body_ += "  }\n";
    return true;
  }

  Reader in_;
  std::string body_;
  std::string error_;
};

}  // namespace

// The result counts the tokens up to and including END, or is 0 for null tokens or no END below
// maxTokens. Example: version, mov opcode, dst, src, END gives 5. Comment and def data words are
// skipped so a data word equal to END is not taken as the end.
size_t VertexProgramLength(const DWORD* tokens, size_t maxTokens) {
  if (!tokens) return 0;
  size_t i = 1;  // the version token
  while (i < maxTokens) {
    const DWORD t = tokens[i];
    if (t == D3DVS_END()) return i + 1;
    if ((t & D3DSI_OPCODE_MASK) == D3DSIO_COMMENT) i += 1 + (t >> D3DSI_COMMENTSIZE_SHIFT);
    else if (!(t & D3DSP_PARAM_BIT) && (t & D3DSI_OPCODE_MASK) == D3DSIO_DEF) i += 6;
    else ++i;
  }
  return 0;
}

// error may be null; glsl is written only when translation succeeds.
bool TranslateVertexProgram(const DWORD* tokens, size_t count, std::string* glsl, std::string* error) {
  if (!tokens || !glsl) {
    if (error) *error = "no program";
    return false;
  }
  Translator translator(tokens, count);
  if (translator.Run(glsl)) return true;
  if (error) *error = translator.error();
  return false;
}

}  // namespace d3d
