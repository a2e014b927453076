// The vs.1.x assembler: comments are stripped (`;`, `//`, `/* */`), the version line is read,
// then one instruction per line is checked against the instruction table and the register rules
// and encoded into tokens. The first error stops assembly.
// Depends on: platform/d3dx/shader_assembler.h, platform/d3d/shader_tokens.h, platform/os/paths.h.
#include "platform/d3dx/shader_assembler.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d/shader_tokens.h"
#include "platform/os/paths.h"
#include "platform/os/report.h"

namespace d3dx {
namespace {

using namespace d3d;

// Encode checks only Matrix and Frc (matrix rows, and frc's .y or .xy mask); Scalar entries are
// encoded the same way as Plain ones.
enum class Form {
  Plain,   // dst, sources (per component)
  Scalar,  // dst, one source whose w (after the swizzle) is used
  Matrix,  // dst, vector, first of consecutive rows
  Frc,     // writes x and y only
};

// One table row per mnemonic; Line matches the lowered mnemonic against name, and Encode takes the
// operand count, slot cost, form and default write mask from it.
struct Instruction {
  const char* name;
  DWORD opcode;
  int sources;
  // Summed into slots_ by Encode and checked against kMaxSlots, so exp and log cost 10 each while
  // most others cost 1.
  int slots;  // instruction slots the instruction takes of the 128
  Form form;
  int rows;       // Matrix: rows read
  // Also the widest mask accepted: a written mask with a bit outside natural is refused, so m4x3
  // r0.w (0x8 against 0x7) fails.
  DWORD natural;  // components written when no mask is given (bits x = 1 .. w = 8)
};

constexpr Instruction kInstructions[] = {
    {"nop", D3DSIO_NOP, 0, 1, Form::Plain, 0, 0xF},    {"mov", D3DSIO_MOV, 1, 1, Form::Plain, 0, 0xF},
    {"add", D3DSIO_ADD, 2, 1, Form::Plain, 0, 0xF},    {"sub", D3DSIO_SUB, 2, 1, Form::Plain, 0, 0xF},
    {"mad", D3DSIO_MAD, 3, 1, Form::Plain, 0, 0xF},    {"mul", D3DSIO_MUL, 2, 1, Form::Plain, 0, 0xF},
    {"rcp", D3DSIO_RCP, 1, 1, Form::Scalar, 0, 0xF},   {"rsq", D3DSIO_RSQ, 1, 1, Form::Scalar, 0, 0xF},
    {"dp3", D3DSIO_DP3, 2, 1, Form::Plain, 0, 0xF},    {"dp4", D3DSIO_DP4, 2, 1, Form::Plain, 0, 0xF},
    {"min", D3DSIO_MIN, 2, 1, Form::Plain, 0, 0xF},    {"max", D3DSIO_MAX, 2, 1, Form::Plain, 0, 0xF},
    {"slt", D3DSIO_SLT, 2, 1, Form::Plain, 0, 0xF},    {"sge", D3DSIO_SGE, 2, 1, Form::Plain, 0, 0xF},
    {"exp", D3DSIO_EXP, 1, 10, Form::Scalar, 0, 0xF},  {"log", D3DSIO_LOG, 1, 10, Form::Scalar, 0, 0xF},
    {"expp", D3DSIO_EXPP, 1, 1, Form::Scalar, 0, 0xF}, {"logp", D3DSIO_LOGP, 1, 1, Form::Scalar, 0, 0xF},
    {"lit", D3DSIO_LIT, 1, 3, Form::Plain, 0, 0xF},    {"dst", D3DSIO_DST, 2, 1, Form::Plain, 0, 0xF},
    {"frc", D3DSIO_FRC, 1, 3, Form::Frc, 0, 0x3},      {"m4x4", D3DSIO_M4x4, 2, 4, Form::Matrix, 4, 0xF},
    {"m4x3", D3DSIO_M4x3, 2, 3, Form::Matrix, 3, 0x7}, {"m3x4", D3DSIO_M3x4, 2, 4, Form::Matrix, 4, 0xF},
    {"m3x3", D3DSIO_M3x3, 2, 3, Form::Matrix, 3, 0x7}, {"m3x2", D3DSIO_M3x2, 2, 2, Form::Matrix, 2, 0x3},
};

// A limit on the sum of the slots of all instructions, not on their count; twelve exp take 120
// slots and a thirteenth makes 130, which fails.
constexpr int kMaxSlots = 128;

// A register operand as written.
struct Operand {
  // Filled in by ParseOperand, then checked and completed by Source or Destination; the defaults
  // are what an operand without negation or suffix encodes as.
  DWORD type = 0;
  DWORD number = 0;
  bool relative = false;
  bool negate = false;
  bool hasSuffix = false;
  // 0xE4 encodes x, y, z, w in order (0 | 1<<2 | 2<<4 | 3<<6), so a source without a swizzle reads
  // its components unchanged.
  DWORD swizzle = 0xE4;  // source swizzle, two bits per component
  DWORD mask = 0xF;      // destination mask, bit per component
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A string made only of whitespace comes back empty, which Line uses to skip blank lines and to
// detect a missing operand.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// A whole decimal number without sign; false for anything else or a value above limit.
bool ParseIndex(const std::string& s, DWORD limit, DWORD* out) {
  // At most six digits keeps v below 1,000,000, so v * 10 cannot overflow a DWORD before the limit
  // check.
  if (s.empty() || s.size() > 6) return false;
  DWORD v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<DWORD>(c - '0');
  }
  if (v > limit) return false;
  *out = v;
  return true;
}

// Both the xyzw and the rgba spellings map to the same 0..3 component index; any other character
// returns -1, which both callers reject.
int ComponentIndex(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

class Assembler {
 public:
  // The text is copied into a std::string, so the source needs no terminating zero and may contain
  // any bytes.
  Assembler(const std::string& name, const char* text, size_t length) : name_(name), text_(text, length) {}

  bool Run() {
    std::string line;
    int number = 0;
    size_t pos = 0;
    bool inBlockComment = false;
    // The `<=` lets a last line without a newline be processed; text ending in a newline gives one
    // extra empty line, which Line skips.
    while (pos <= text_.size()) {
      size_t end = text_.find('\n', pos);
      if (end == std::string::npos) end = text_.size();
      line = text_.substr(pos, end - pos);
      pos = end + 1;
      // line_ is 1-based and set before Line runs, so every Fail reached from this line reports
      // its number.
      line_ = ++number;
      const bool wasInComment = inBlockComment;
      if (!Line(StripComments(line, &inBlockComment))) return false;
      if (inBlockComment && !wasInComment) commentLine_ = line_;
    }
    if (inBlockComment) {
      line_ = commentLine_;
      return Fail("the comment started with /* is not closed");
    }
    // Empty or comment-only text reaches here with no version and fails.
    if (version_ == 0) return Fail("there is no version line (vs.1.0 or vs.1.1)");
    // The end token is appended only on success, after every instruction token.
    code_.push_back(D3DVS_END());
    return true;
  }

  const std::vector<DWORD>& code() const { return code_; }
  const std::vector<DWORD>& constants() const { return constants_; }
  const std::string& error() const { return error_; }
  int firstDefLine() const { return firstDefLine_; }

 private:
  // Refusal parses this exact "name(line): error: what" shape; changing it makes Refusal fall back
  // to the whole text.
  bool Fail(const std::string& what) {
    error_ = name_ + "(" + std::to_string(line_) + "): error: " + what;
    return false;
  }

  // The line without comments; a /* comment may run over several lines.
  static std::string StripComments(const std::string& line, bool* inBlock) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
      if (*inBlock) {
        if (line.compare(i, 2, "*/") == 0) *inBlock = false, ++i;
        continue;
      }
      // A line comment ends the line only outside a block comment.
      if (line[i] == ';' || line.compare(i, 2, "//") == 0) break;
      if (line.compare(i, 2, "/*") == 0) {
        *inBlock = true, ++i;
        out += ' ';
        continue;
      }
      // A carriage return of CRLF text becomes a space that Trim then removes.
      out += line[i] == '\r' ? ' ' : line[i];
    }
    return out;
  }

  bool Line(const std::string& raw) {
    std::string line = Trim(raw);
    if (line.empty()) return true;
    // Any line starting with '#' is refused rather than passed on.
    if (line[0] == '#') return Fail("preprocessor lines are not supported");
    size_t split = 0;
    while (split < line.size() && !std::isspace(static_cast<unsigned char>(line[split]))) ++split;
    const std::string op = Lower(line.substr(0, split));
    const std::string rest = Trim(line.substr(split));
    // The first non-empty line must be the version; until it is read version_ stays 0 and no
    // instruction is accepted.
    if (version_ == 0) {
      if (!rest.empty()) return Fail("the first line must be the version alone (vs.1.0 or vs.1.1)");
      // op is already lowered, so "VS.1.1" and "vs_1_1" are accepted too.
      if (op == "vs.1.0" || op == "vs_1_0") version_ = D3DVS_VERSION(1, 0);
      else if (op == "vs.1.1" || op == "vs_1_1") version_ = D3DVS_VERSION(1, 1);
      else return Fail("'" + op + "' is not a vertex shader version (vs.1.0 or vs.1.1)");
      code_.push_back(version_);
      return true;
    }
    // Operands are split on every comma and trimmed: "mov r0, , v0" and a trailing comma both give
    // an empty operand and fail.
    std::vector<std::string> args;
    if (!rest.empty()) {
      size_t start = 0;
      while (true) {
        size_t comma = rest.find(',', start);
        args.push_back(Trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      for (const std::string& a : args)
        if (a.empty()) return Fail("an operand is missing");
    }
    // def is handled apart from the table because it emits declaration tokens, not code.
    if (op == "def") return Define(args);
    for (const Instruction& in : kInstructions)
      if (op == in.name) return Encode(in, args);
    return Fail("unknown instruction '" + op + "'");
  }

  // def cN, f0, f1, f2, f3: a constant for the declaration, not for the code.
  bool Define(const std::vector<std::string>& args) {
    // instructions_ counts nop as well, so a def after a nop is refused.
    if (instructions_ > 0) return Fail("def must come before the first instruction");
    if (args.size() != 5) return Fail("def takes a constant register and four numbers");
    // Kept for the note printed by AssembleVertexShader when the caller takes no constants.
    if (firstDefLine_ == 0) firstDefLine_ = line_;
    DWORD reg = 0;
    const std::string r = Lower(args[0]);
    if (r.size() < 2 || r[0] != 'c' || !ParseIndex(r.substr(1), kShaderConstants - 1, &reg))
      return Fail("def needs a constant register c0..c95, not '" + args[0] + "'");
    // Each def adds five words: one CONST token for a single register, then the four values.
    constants_.push_back(D3DVSD_CONST(reg, 1));
    for (int i = 1; i <= 4; ++i) {
      const char* s = args[i].c_str();
      char* end = nullptr;
      float value = std::strtof(s, &end);
      // The whole operand must be consumed: "1.0f" stops at 'f' and fails, as does a non-number
      // where end stays at s.
      if (end == s || *end != '\0') return Fail("'" + args[i] + "' is not a number");
      DWORD bits;
      // The float's four bytes go into the token unchanged.
      std::memcpy(&bits, &value, 4);
      constants_.push_back(bits);
    }
    return true;
  }

  // Register name (without modifiers) to type and number.
  bool Register(const std::string& text, Operand* o) {
    const std::string s = Lower(text);
    // The number after the prefix must be a plain decimal below count: "r" alone or "r-1" fail.
    auto indexed = [&](size_t prefix, DWORD count, DWORD type) {
      o->type = type;
      return ParseIndex(s.substr(prefix), count - 1, &o->number);
    };
    // The rasterizer outputs share one register type and are told apart by number 0, 1 and 2.
    if (s == "opos") return o->type = D3DSPR_RASTOUT, o->number = 0, true;
    if (s == "ofog") return o->type = D3DSPR_RASTOUT, o->number = 1, true;
    if (s == "opts") return o->type = D3DSPR_RASTOUT, o->number = 2, true;
    // The number is the digit itself, 0 for od0 and 1 for od1.
    if (s == "od0" || s == "od1") return o->type = D3DSPR_ATTROUT, o->number = s[2] - '0', true;
    // Checked before the one-letter prefixes; no name starting with 'o' reaches them.
    if (s.compare(0, 2, "ot") == 0) return indexed(2, kShaderTexCoords, D3DSPR_TEXCRDOUT);
    if (s == "a0") {
      // Through Fail, so error_ is set and ParseOperand keeps this message.
      if (version_ == D3DVS_VERSION(1, 0)) return Fail("a0 needs vs.1.1");
      return o->type = D3DSPR_ADDR, o->number = 0, true;
    }
    // An empty base, as in ".x" or a lone "-", is not a register.
    if (s.empty()) return false;
    if (s[0] == 'r') return indexed(1, kShaderTemps, D3DSPR_TEMP);
    if (s[0] == 'v') return indexed(1, kShaderInputs, D3DSPR_INPUT);
    if (s[0] == 'c') return indexed(1, kShaderConstants, D3DSPR_CONST);
    return false;
  }

  // c[a0.x + n], c[n + a0.x], c[a0.x], c[n].
  bool Relative(const std::string& inside, Operand* o) {
    std::string s;
    // Whitespace is removed so "c[ a0.x + 3 ]" and "c[3+a0.x]" both match.
    for (char c : Lower(inside))
      if (!std::isspace(static_cast<unsigned char>(c))) s += c;
    o->type = D3DSPR_CONST;
    std::string offset;
    if (s == "a0.x") {
      offset = "0";
    } else if (s.compare(0, 5, "a0.x+") == 0) {
      offset = s.substr(5);
    } else if (s.size() > 5 && s.compare(s.size() - 5, 5, "+a0.x") == 0) {
      offset = s.substr(0, s.size() - 5);
    } else {
      // A bracketed constant without a0.x is an ordinary constant register and needs no vs.1.1.
      return ParseIndex(s, kShaderConstants - 1, &o->number);
    }
    if (version_ == D3DVS_VERSION(1, 0)) return Fail("relative addressing needs vs.1.1");
    o->relative = true;
    // The offset follows the same range as a constant number: c[a0.x + 2] encodes number 2 with
    // the relative flag.
    return ParseIndex(offset, kShaderConstants - 1, &o->number);
  }

  // An operand: [-]register[.suffix]; the suffix is kept raw for the caller to read.
  bool ParseOperand(const std::string& text, Operand* o, std::string* suffix) {
    std::string s = text;
    // The minus may be followed by spaces before the register.
    if (!s.empty() && s[0] == '-') o->negate = true, s = Trim(s.substr(1));
    std::string base;
    // The prefix test is case-insensitive, but the brackets are located in the original text.
    if (Lower(s).compare(0, 2, "c[") == 0) {
      size_t close = s.find(']');
      if (close == std::string::npos) return Fail("']' is missing in '" + text + "'");
      // If a nested step already called Fail, error_ holds its more exact message and is kept;
      // otherwise a general one is written.
      if (!Relative(s.substr(2, close - 2), o)) return error_.empty() ? Fail("'" + text + "' is not a constant register") : false;
      s = s.substr(close + 1);
      // After ']' only a '.' suffix may follow.
      if (!s.empty() && s[0] != '.') return Fail("'" + text + "' is not a register");
      base.clear();
    } else {
      size_t dot = s.find('.');
      base = s.substr(0, dot);
      // The suffix keeps its dot here so an empty but present suffix ("r0.") can be told from
      // none.
      s = dot == std::string::npos ? std::string() : s.substr(dot);
      if (!Register(base, o)) return error_.empty() ? Fail("'" + text + "' is not a register") : false;
    }
    o->hasSuffix = !s.empty();
    *suffix = s.empty() ? std::string() : Lower(s.substr(1));
    // "r0." has a dot with nothing after it and is refused.
    if (o->hasSuffix && suffix->empty()) return Fail("a component is missing after '.' in '" + text + "'");
    return true;
  }

  bool Source(const std::string& text, Operand* o) {
    std::string suffix;
    if (!ParseOperand(text, o, &suffix)) return false;
    // Output registers can only be written.
    if (o->type == D3DSPR_RASTOUT || o->type == D3DSPR_ATTROUT || o->type == D3DSPR_TEXCRDOUT)
      return Fail("output register '" + text + "' cannot be read");
    if (o->type == D3DSPR_ADDR) return Fail("a0 can only be read as a constant index");
    if (!o->hasSuffix) return true;
    // Up to four components; a shorter swizzle repeats its last one, so ".xy" reads x, y, y, y,
    // giving 0 | 1<<2 | 1<<4 | 1<<6 = 0x54, and ".w" gives 0xFF.
    if (suffix.size() > 4) return Fail("swizzle '." + suffix + "' has more than four components");
    int comps[4];
    for (size_t i = 0; i < 4; ++i) {
      int c = ComponentIndex(suffix[i < suffix.size() ? i : suffix.size() - 1]);
      if (c < 0) return Fail("'." + suffix + "' is not a swizzle");
      comps[i] = c;
    }
    o->swizzle = 0;
    for (int i = 0; i < 4; ++i) o->swizzle |= static_cast<DWORD>(comps[i]) << (2 * i);
    return true;
  }

  // Inputs and constants cannot be written; a0 and output registers can, with further rules in
  // Encode.
  bool Destination(const std::string& text, Operand* o) {
    std::string suffix;
    if (!ParseOperand(text, o, &suffix)) return false;
    if (o->negate) return Fail("a destination cannot be negated");
    if (o->type == D3DSPR_INPUT || o->type == D3DSPR_CONST) return Fail("'" + text + "' cannot be written");
    if (!o->hasSuffix) return true;
    o->mask = 0;
    int last = -1;
    for (char ch : suffix) {
      int c = ComponentIndex(ch);
      // Components must be strictly increasing: ".xz" gives 0x5, while ".zx" and ".xx" fail.
      if (c < 0 || c <= last) return Fail("'." + suffix + "' is not a write mask (components in x, y, z, w order)");
      o->mask |= 1u << c;
      last = c;
    }
    return true;
  }

  // Combines the register, the relative flag, the swizzle shifted into place and the negation flag
  // into one source word.
  static DWORD SourceToken(const Operand& o) {
    return ShaderRegister(o.type, o.number) | (o.relative ? D3DVS_ADDRMODE_RELATIVE : 0) |
           (o.swizzle << D3DVS_SWIZZLE_SHIFT) | (o.negate ? D3DSPSM_NEG : 0);
  }

  bool Encode(const Instruction& in, const std::vector<std::string>& args) {
    // nop has no destination, so it takes zero operands; every other entry takes its sources plus
    // one destination.
    const size_t operands = in.opcode == D3DSIO_NOP ? 0 : static_cast<size_t>(in.sources) + 1;
    if (args.size() != operands)
      return Fail(std::string(in.name) + " takes " + std::to_string(operands) + " operands, not " +
                  std::to_string(args.size()));
    // Slots are counted before the operands are checked; since the first error ends assembly, the
    // count is not undone.
    slots_ += in.slots;
    ++instructions_;
    if (slots_ > kMaxSlots) return Fail("the shader needs more than 128 instruction slots");
    if (in.opcode == D3DSIO_NOP) {
      code_.push_back(D3DSIO_NOP);
      return true;
    }
    Operand dst;
    if (!Destination(args[0], &dst)) return false;
    // a0 is written only by mov and only as a0.x; a bare "a0" still has the default mask 0xF here
    // and fails.
    if (dst.type == D3DSPR_ADDR) {
      if (in.opcode != D3DSIO_MOV) return Fail("a0 can only be written by mov");
      if (dst.mask != 1) return Fail("a0 is written as a0.x");
    }
    // Checked before the natural mask replaces a missing suffix, so a bare oFog keeps 0xF, which
    // includes x, and passes.
    if (dst.type == D3DSPR_RASTOUT && dst.number != 0 && !(dst.mask & 1))
      return Fail("oFog and oPts are written through .x");
    // A destination without a suffix gets the instruction's natural mask: m3x2 r0 writes 0x3.
    if (!dst.hasSuffix) dst.mask = in.natural;
    // frc's natural mask is 0x3, so a bare destination passes; .x alone or any mask with z or w
    // fails.
    if (in.form == Form::Frc && dst.mask != 0x2 && dst.mask != 0x3) return Fail("frc writes only .y or .xy");
    if (dst.mask & ~in.natural) {
      return Fail(std::string(in.name) + " cannot write that component");
    }
    Operand src[3];
    for (int i = 0; i < in.sources; ++i)
      if (!Source(args[1 + i], &src[i])) return false;
    if (in.form == Form::Matrix) {
      // The second source is the first matrix row; the following rows are the next consecutive
      // registers of the same type.
      const Operand& m = src[1];
      if (m.negate || m.hasSuffix) return Fail(std::string("the matrix of ") + in.name + " takes no swizzle or negation");
      DWORD limit = m.type == D3DSPR_TEMP ? kShaderTemps : m.type == D3DSPR_INPUT ? kShaderInputs : kShaderConstants;
      // A relative matrix is not range-checked here; otherwise, with 4 rows, the highest accepted
      // first row is limit - 4.
      if (!m.relative && m.number + in.rows > limit) return Fail(std::string("the rows of ") + in.name + " run past the last register");
      // The macro is a run of dot products into dst, each reading the vector again: a vector
      // that is also the destination would be read after its first components were written.
      const Operand& vector = src[0];
      if (vector.type == dst.type && vector.number == dst.number)
        return Fail(std::string(in.name) + " cannot write the register its vector is read from ('" + args[0] + "')");
    }
    // At most one constant and one input register read per instruction.
    const Operand* constant = nullptr;
    const Operand* input = nullptr;
    for (int i = 0; i < in.sources; ++i) {
      const Operand& s = src[i];
      const Operand** seen = s.type == D3DSPR_CONST ? &constant : s.type == D3DSPR_INPUT ? &input : nullptr;
      if (!seen) continue;
      if (*seen && ((*seen)->number != s.number || (*seen)->relative != s.relative))
        return Fail(s.type == D3DSPR_CONST ? "more than one constant register is read"
                                           : "more than one input register is read");
      *seen = &s;
    }
    // The instruction is emitted only after every check has passed, so a failing line adds no
    // tokens.
    code_.push_back(in.opcode);
    // The destination word carries its write mask in the mask bits; it has no swizzle or negation.
    code_.push_back(ShaderRegister(dst.type, dst.number) | (dst.mask << D3DSP_WRITEMASK_SHIFT));
    for (int i = 0; i < in.sources; ++i) code_.push_back(SourceToken(src[i]));
    return true;
  }

  // Labels every error line.
  std::string name_;
  std::string text_;
  int line_ = 0;
  int commentLine_ = 0;  // line where the open /* comment started
  int firstDefLine_ = 0;
  // 0 until the version line is read; besides the version it tells Line whether that line is still
  // awaited.
  DWORD version_ = 0;
  int slots_ = 0;
  // Any instruction, nop included, ends the place where def is allowed.
  int instructions_ = 0;
  std::vector<DWORD> code_;
  std::vector<DWORD> constants_;
  // Empty until the first Fail; ParseOperand checks it to know whether a nested step already
  // reported.
  std::string error_;
};

// Hands the error line to the caller's error buffer, if one was asked for.
HRESULT Finish(HRESULT hr, const std::string& error, ID3DXBuffer** errors) {
  // An errors buffer is made only on failure and holds the text with its terminating zero; on
  // success *errors is set to null.
  if (errors) *errors = FAILED(hr) ? NewBuffer(error.c_str(), error.size() + 1) : nullptr;
  return hr;
}

// The reason noted for a shader file that does not assemble: "NAME(LINE): error: TEXT" becomes
// "does not assemble: line LINE: TEXT", since the report names the file itself.
std::string Refusal(const std::string& name, const std::string& error) {
  const std::string lead = name + "(";
  const size_t close = error.find("): error: ");
  if (error.rfind(lead, 0) != 0 || close == std::string::npos) return "does not assemble: " + error;
  return "does not assemble: line " + error.substr(lead.size(), close - lead.size()) + ": " +
         error.substr(close + std::strlen("): error: "));
}

}  // namespace

HRESULT AssembleVertexShader(const std::string& name, const char* source, size_t length, DWORD,
                             ID3DXBuffer** constants, ID3DXBuffer** code, std::string* error) {
  // Outputs are cleared first, so on failure the caller never sees a buffer.
  if (constants) *constants = nullptr;
  if (code) *code = nullptr;
  // A null source is treated as empty text, which fails for lack of a version line.
  Assembler assembler(name, source ? source : "", source ? length : 0);
  if (!assembler.Run()) {
    if (error) *error = assembler.error();
    return D3DXERR_INVALIDDATA;
  }
  // def values reach the device only through the caller's declaration; say so when the
  // caller takes none.
  if (!constants && assembler.firstDefLine() != 0) {
    const std::string note = name + ":" + std::to_string(assembler.firstDefLine()) +
                             ": def constants are not applied (no declaration constants were asked for)";
    os::Say(note, note);
  }
  // Without any def, *constants stays null even when asked for.
  if (constants && !assembler.constants().empty()) {
    std::vector<DWORD> tokens = assembler.constants();
    // The caller appends these tokens to its declaration, so they carry their own end token.
    tokens.push_back(D3DVSD_END());
    *constants = NewBuffer(tokens.data(), tokens.size() * sizeof(DWORD));
  }
  if (code) *code = NewBuffer(assembler.code().data(), assembler.code().size() * sizeof(DWORD));
  return D3D_OK;
}

}  // namespace d3dx

HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD flags, ID3DXBuffer** constants, ID3DXBuffer** code,
                           ID3DXBuffer** errors) {
  std::string error;
  // flags are passed through but AssembleVertexShader does not use them.
  HRESULT hr = d3dx::AssembleVertexShader("(memory)", static_cast<const char*>(source), length, flags, constants,
                                          code, &error);
  return d3dx::Finish(hr, error, errors);
}

HRESULT D3DXAssembleShaderFromFileA(const char* path, DWORD flags, ID3DXBuffer** constants, ID3DXBuffer** code,
                                    ID3DXBuffer** errors) {
  const std::string name = path ? path : "";
  // Read through the bounded whole-file reader: a device, a FIFO or an oversized file is refused
  // (its reason noted) before anything is read.
  std::vector<uint8_t> text;
  std::string reason;
  // Read failures return before assembly, so they produce no refusal note, only the errors text.
  if (!path || !os::ReadFile(name, &text, &reason)) {
    if (constants) *constants = nullptr;
    if (code) *code = nullptr;
    return d3dx::Finish(D3DXERR_INVALIDDATA, name + ": error: the shader file cannot be read", errors);
  }
  std::string error;
  // An empty file is passed as empty text and fails for lack of a version line.
  HRESULT hr = d3dx::AssembleVertexShader(name, text.empty() ? "" : reinterpret_cast<const char*>(text.data()),
                                          text.size(), flags, constants, code, &error);
  // The refusal note repeats the error with the file name removed, as Refusal shapes it.
  if (FAILED(hr)) os::NoteRefusal(name, d3dx::Refusal(name, error));
  return d3dx::Finish(hr, error, errors);
}
