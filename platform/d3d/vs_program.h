// Where translated vertex programs plug into the device. CreateVertexShader with a function
// hands its token stream (version token first, end token last) to TranslateVertexProgram, which
// returns GLSL (version 450 core) defining `void VertexProgram()`. The device wraps it:
//   - inputs: `vec4 v0 .. v15` (declared registers read the vertex, the others are (0,0,0,1));
//   - constants: `uniform vec4 c[96]` (SetVertexShaderConstant, shared by all programs);
//   - outputs, plain globals the program writes: `vec4 oPos, oD0, oD1, oT[8]; float oFog, oPts`
//     (oD0 starts as 1, the others as 0);
// and feeds oD0/oD1/oT/oFog to the same texture stages as fixed function, after the window-origin
// and half-pixel fix-ups. The program needs no knowledge of OpenGL conventions.
// Depends on: platform/d3d/types.h.
#pragma once
#include <cstddef>
#include <string>

#include "platform/d3d/types.h"

namespace d3d {

// Translates a vs.1.x token stream; false with a reason in error when it cannot.
bool TranslateVertexProgram(const DWORD* tokens, size_t count, std::string* glsl, std::string* error);

// Number of tokens of a program up to and including its end token, reading at most maxTokens
// (comment and def payloads are stepped over, so a payload word equal to the end token does not
// end the program); 0 when no end token comes within maxTokens.
size_t VertexProgramLength(const DWORD* tokens, size_t maxTokens);

}  // namespace d3d
