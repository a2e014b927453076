// The .x mesh loader over the input as a mesh file held in memory, then what the vertex-shader
// effect does with a loaded mesh: the clone to its 44-byte vertex format and computed normals.
// One headless device serves every input.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/d3dx/mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IDirect3DDevice8* device = fuzz::SharedDevice();
  Ref<ID3DXMesh> mesh;
  Ref<ID3DXBuffer> materials;
  DWORD count = 0;
  if (FAILED(D3DXLoadMeshFromXInMemory(data, static_cast<DWORD>(size), D3DXMESH_SYSTEMMEM, device, nullptr,
                                       materials.put(), &count, mesh.put())))
    return 0;
  Ref<ID3DXMesh> clone;
  if (SUCCEEDED(mesh->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2, device, clone.put())))
    D3DXComputeNormals(clone.get(), nullptr);
  return 0;
}
