// Creation of textures, surfaces and buffers: argument checks against the format table, then
// the GL storage. A failed creation leaves nothing behind and returns a failure code.
// Depends on: platform/d3d/device_impl.h.
#include "platform/d3d/device_impl.h"

namespace d3d {

namespace {

GLint MaxTextureSize() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

void ClearGlErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
  if (!texture || width == 0 || height == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  const FormatInfo* f = FindFormat(format);
  if (!f || f->depth) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !f->colorTarget)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  GLint maxSize = MaxTextureSize();
  if (width > static_cast<UINT>(maxSize) || height > static_cast<UINT>(maxSize)) return D3DERR_INVALIDCALL;
  UINT full = FullMipCount(width, height);
  if (levels == 0) levels = full;
  if (levels > full) return D3DERR_INVALIDCALL;
  ClearGlErrors();
  auto* t = new Texture(this, width, height, levels, usage, f, pool);
  if (!t->Create()) {
    t->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *texture = t;
  return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) {
  if (!buffer || length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  MakeCurrent();
  ClearGlErrors();
  auto* b = new VertexBuffer(this, length, usage, fvf, pool);
  if (!b->Create()) {
    b->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *buffer = b;
  return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer) {
  if (!buffer || length == 0 || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  MakeCurrent();
  ClearGlErrors();
  auto* b = new IndexBuffer(this, length, usage, format, pool);
  if (!b->Create()) {
    b->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *buffer = b;
  return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE,
                                          IDirect3DSurface8** surface) {
  if (!surface || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  const FormatInfo* f = FindFormat(format);
  if (!f || !f->depth) return D3DERR_INVALIDCALL;
  MakeCurrent();
  GLint maxSize = MaxTextureSize();
  if (width > static_cast<UINT>(maxSize) || height > static_cast<UINT>(maxSize)) return D3DERR_INVALIDCALL;
  ClearGlErrors();
  auto* s = new Surface(this, Surface::Kind::Depth, f, width, height, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT);
  if (!s->Create()) {
    s->Release();
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *surface = s;
  return D3D_OK;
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
