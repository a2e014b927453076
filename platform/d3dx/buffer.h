// A block of bytes handed out by the helpers (assembled shader code, error text, material lists,
// adjacency): the caller reads it through GetBufferPointer and releases it like any device object.
// Depends on: platform/d3d/device.h.
#pragma once
#include "platform/d3d/device.h"

class ID3DXBuffer : public IUnknown {
 public:
  virtual void* GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;
};

// A zero-filled buffer of size bytes (0 gives an empty buffer).
HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer);

namespace d3dx {

// A buffer holding a copy of size bytes from data; null when buffer memory runs out.
ID3DXBuffer* NewBuffer(const void* data, size_t size);

}  // namespace d3dx
