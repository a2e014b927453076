// The vs.1.1 assembler over the input as shader source; a shader that assembles is translated to
// GLSL as the device does when it creates the shader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d/vs_program.h"
#include "platform/d3dx/shader_assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ID3DXBuffer* constants = nullptr;
  ID3DXBuffer* code = nullptr;
  ID3DXBuffer* errors = nullptr;
  if (SUCCEEDED(D3DXAssembleShader(data, static_cast<UINT>(size), 0, &constants, &code, &errors)) && code) {
    std::string glsl, error;
    d3d::TranslateVertexProgram(static_cast<const DWORD*>(code->GetBufferPointer()), code->GetBufferSize() / 4,
                                &glsl, &error);
  }
  for (ID3DXBuffer* buffer : {constants, code, errors})
    if (buffer) buffer->Release();
  return 0;
}
