// The stand-in for the vertex-program translator: until one is built, programmable vertex
// shaders cannot be created (CreateVertexShader fails) and fixed function keeps working.
// Depends on: platform/d3d/vs_program.h.
#include "platform/d3d/vs_program.h"

namespace d3d {

bool TranslateVertexProgram(const DWORD*, size_t, std::string*, std::string* error) {
  if (error) *error = "vertex programs are not available on this device";
  return false;
}

}  // namespace d3d
