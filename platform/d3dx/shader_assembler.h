// The vertex-shader assembler: vs.1.0 / vs.1.1 assembly text to the device's token stream.
// Tokens: a version word 0xFFFE0100 | minor; per instruction an opcode word (opcode in the low
// 16 bits), a destination word and one word per source; the end word 0x0000FFFF. A register word
// has bit 31 set, the register type in bits 28-30 (r 0, v 1, c 2, a0 3, oPos/oFog/oPts 4 as
// numbers 0/1/2, oD0/oD1 5, oTn 6) and the number in bits 0-10; a destination adds its write
// mask in bits 16-19 (x = bit 16); a source adds relative addressing by a0.x in bit 13, its
// swizzle in bits 16-23 (two bits per component, x first; identity 0xE4) and negation in bit 24.
// `def` constants do not go into the code: they come back as declaration CONST tokens through
// the constants output, for the caller to append to its declaration.
// Depends on: platform/d3dx/buffer.h, platform/os (file names).
#pragma once
#include <string>

#include "platform/d3dx/buffer.h"
#include "platform/d3dx/errors.h"

// Assembles the source file at path (script names are resolved like every other file). code
// receives the token stream; constants (optional) the CONST tokens of the `def` lines ended by
// D3DVSD_END(); errors (optional) the error text. A file that cannot be read or does not
// assemble fails with D3DXERR_INVALIDDATA and one line on standard error naming the file, the
// line and what is wrong. flags are accepted and ignored.
HRESULT D3DXAssembleShaderFromFileA(const char* path, DWORD flags, ID3DXBuffer** constants, ID3DXBuffer** code,
                                    ID3DXBuffer** errors);

// The same for source text in memory (length bytes, need not be zero-terminated); errors name
// the source "(memory)".
HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD flags, ID3DXBuffer** constants,
                           ID3DXBuffer** code, ID3DXBuffer** errors);

namespace d3dx {

// The assembler itself: name labels the source in error lines. Returns D3D_OK, or
// D3DXERR_INVALIDDATA with the error line ("name(line): error: what") in *error.
HRESULT AssembleVertexShader(const std::string& name, const char* source, size_t length, DWORD flags,
                             ID3DXBuffer** constants, ID3DXBuffer** code, std::string* error);

}  // namespace d3dx
