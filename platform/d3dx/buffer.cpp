// The helpers' byte buffer: a reference-counted vector.
// Depends on: platform/d3dx/buffer.h, platform/d3dx/object.h.
#include "platform/d3dx/buffer.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/d3dx/object.h"

namespace d3dx {
namespace {

// A reference-counted holder whose bytes live in a vector sized once at construction, so the bytes
// start zero-filled and the size never changes afterwards.
class Buffer final : public RefCounted<ID3DXBuffer> {
 public:
  explicit Buffer(size_t size) : bytes_(size) {}
  // An empty buffer reports a null pointer rather than a pointer to no storage.
  void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

 private:
  std::vector<unsigned char> bytes_;
};

}  // namespace

ID3DXBuffer* NewBuffer(const void* data, size_t size) {
  auto* buffer = new (std::nothrow) Buffer(size);
  // The copy happens only when there is both a source and a nonzero size; with null data, as
  // D3DXCreateBuffer passes, the buffer stays zero-filled.
  if (buffer && data && size) std::memcpy(buffer->GetBufferPointer(), data, size);
  return buffer;
}

}  // namespace d3dx

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = d3dx::NewBuffer(nullptr, size);
  return *buffer ? D3D_OK : E_OUTOFMEMORY;
}
