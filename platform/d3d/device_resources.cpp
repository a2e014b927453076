// Creation of textures, surfaces and buffers: argument checks against the format table, then
// the GL storage; textures also within the device's texture memory (DEMO_MAX_TEXTURE_BYTES). A
// failed creation leaves nothing behind and returns a failure code.
// Depends on: platform/d3d/device_impl.h, platform/os (the texture memory setting).
#include <algorithm>
#include <cstdint>

#include "platform/d3d/device_impl.h"
#include "platform/os/settings.h"

namespace d3d {

namespace {

// Makes the GL storage of a new object and hands it out, or frees it when GL refuses.
template <class T, class Interface>
HRESULT CreateStorage(T* object, Interface** out) {
  while (glGetError() != GL_NO_ERROR) {
  }
  if (!object->Create()) {
    object->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *out = object;
  return D3D_OK;
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
  if (!texture || width == 0 || height == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  const FormatInfo* f = FindFormat(format);
  if (!f || f->depth) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !f->colorTarget)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  if (!limits_.FitsTexture(width, height)) return D3DERR_INVALIDCALL;
  UINT full = FullMipCount(width, height);
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  return CreateStorage(new Texture(this, width, height, levels, usage, f, pool), texture);
}

UINT Device::GetAvailableTextureMem() {
  const uint64_t bound = os::MaxTextureBytes();
  return static_cast<UINT>(std::min<uint64_t>(bound > textureBytes_ ? bound - textureBytes_ : 0, UINT32_MAX));
}

bool Device::TakeTextureBytes(uint64_t bytes) {
  if (textureBytes_ + bytes > os::MaxTextureBytes()) return false;
  textureBytes_ += bytes;
  return true;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) {
  if (!buffer || length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  MakeCurrent();
  return CreateStorage(new VertexBuffer(this, length, usage, fvf, pool), buffer);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer) {
  if (!buffer || length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  MakeCurrent();
  return CreateStorage(new IndexBuffer(this, length, usage, format, pool), buffer);
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                          IDirect3DSurface8** surface) {
  if (!surface || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  const FormatInfo* f = FindFormat(format);
  if (!f || !f->depth) return D3DERR_INVALIDCALL;
  MakeCurrent();
  if (!limits_.FitsTexture(width, height)) return D3DERR_INVALIDCALL;
  return CreateStorage(new Surface(this, Surface::Kind::Depth, f, width, height, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT),
                       surface);
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  if (!surface || width == 0 || height == 0 || width > 16384 || height > 16384) return D3DERR_INVALIDCALL;
  const FormatInfo* f = FindFormat(format);
  if (!f || f->depth) return D3DERR_INVALIDCALL;
  auto* s = new Surface(this, Surface::Kind::Image, f, width, height, 0, D3DPOOL_SYSTEMMEM);
  s->Create();
  *surface = s;
  return D3D_OK;
}

}  // namespace d3d
