// GLSL generation for the pipeline key: the fixed-function vertex stage (transform, blending,
// tweening, lighting, fog, texture-coordinate generation and transforms), the texture-stage
// combiner with fog and alpha test, and the frame around a translated vertex program.
// Depends on: platform/d3d/ff_key.h.
#pragma once
#include <string>

#include "platform/d3d/ff_key.h"

namespace d3d {

// Vertex input locations: register n reads location n, except NORMAL2 (v16), which takes the
// location of the unused point size (v4) so every input fits in 16 locations.
int InputLocation(DWORD reg, bool vertexProgram);

std::string GenerateVertexShader(const FFKey& key);
// registerMask: input registers v0..v15 the declaration feeds; body defines VertexProgram().
std::string GenerateProgramVertexShader(const FFKey& key, uint32_t registerMask, const std::string& body);
std::string GenerateFragmentShader(const FFKey& key);

}  // namespace d3d
