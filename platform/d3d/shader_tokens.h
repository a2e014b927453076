// The vs.1.x token stream shared by the assembler and the translator: opcodes, register types
// and the bit fields of instruction and register words.
//   version 0xFFFE0100 | minor; end 0x0000FFFF; comment 0xFFFE | (words << 16), then the words;
//   instruction: opcode in bits 0-15;
//   register word: bit 31 set, type in bits 28-30, number in bits 0-10;
//     destination: write mask in bits 16-19 (x = bit 16);
//     source: relative addressing by a0.x in bit 13, swizzle in bits 16-23 (two bits per
//     component, x first; identity 0xE4), negation in bit 24.
// Depends on: platform/d3d/types.h.
#pragma once
#include "platform/d3d/types.h"

namespace d3d {

enum ShaderOpcode : DWORD {
  D3DSIO_NOP = 0,
  D3DSIO_MOV = 1,
  D3DSIO_ADD = 2,
  D3DSIO_SUB = 3,
  D3DSIO_MAD = 4,
  D3DSIO_MUL = 5,
  D3DSIO_RCP = 6,
  D3DSIO_RSQ = 7,
  D3DSIO_DP3 = 8,
  D3DSIO_DP4 = 9,
  D3DSIO_MIN = 10,
  D3DSIO_MAX = 11,
  D3DSIO_SLT = 12,
  D3DSIO_SGE = 13,
  D3DSIO_EXP = 14,
  D3DSIO_LOG = 15,
  D3DSIO_LIT = 16,
  D3DSIO_DST = 17,
  D3DSIO_FRC = 19,
  D3DSIO_M4x4 = 20,
  D3DSIO_M4x3 = 21,
  D3DSIO_M3x4 = 22,
  D3DSIO_M3x3 = 23,
  D3DSIO_M3x2 = 24,
  D3DSIO_EXPP = 78,
  D3DSIO_LOGP = 79,
  D3DSIO_DEF = 81,
  D3DSIO_COMMENT = 0xFFFE,
  D3DSIO_END = 0xFFFF,
};

enum ShaderRegisterType : DWORD {
  D3DSPR_TEMP = 0,       // r0..r11
  D3DSPR_INPUT = 1,      // v0..v15
  D3DSPR_CONST = 2,      // c0..c95
  D3DSPR_ADDR = 3,       // a0
  D3DSPR_RASTOUT = 4,    // oPos 0, oFog 1, oPts 2
  D3DSPR_ATTROUT = 5,    // oD0, oD1
  D3DSPR_TEXCRDOUT = 6,  // oT0..oT7
};

constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD D3DVS_END() { return 0x0000FFFFu; }

constexpr DWORD D3DSI_OPCODE_MASK = 0x0000FFFFu;
constexpr DWORD D3DSI_COMMENTSIZE_SHIFT = 16;
constexpr DWORD D3DSP_REGNUM_MASK = 0x000007FFu;
constexpr DWORD D3DSP_REGTYPE_SHIFT = 28;
constexpr DWORD D3DSP_REGTYPE_MASK = 0x70000000u;
constexpr DWORD D3DSP_PARAM_BIT = 0x80000000u;
constexpr DWORD D3DSP_WRITEMASK_SHIFT = 16;
constexpr DWORD D3DSP_WRITEMASK_ALL = 0x000F0000u;
constexpr DWORD D3DVS_ADDRMODE_RELATIVE = 1u << 13;
constexpr DWORD D3DVS_SWIZZLE_SHIFT = 16;
constexpr DWORD D3DVS_NOSWIZZLE = 0xE4u << D3DVS_SWIZZLE_SHIFT;
constexpr DWORD D3DSPSM_NEG = 1u << 24;
constexpr DWORD D3DSPSM_MASK = 0x0F000000u;

// Register word of a type and number (bit 31 set, nothing else).
constexpr DWORD ShaderRegister(DWORD type, DWORD number) {
  return D3DSP_PARAM_BIT | ((type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) | (number & D3DSP_REGNUM_MASK);
}

// Registers of the vs.1.1 model.
constexpr DWORD kShaderTemps = 12;
constexpr DWORD kShaderInputs = 16;
constexpr DWORD kShaderConstants = 96;
constexpr DWORD kShaderTexCoords = 8;

}  // namespace d3d
