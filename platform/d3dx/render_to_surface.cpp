// Render-to-surface (see render_to_surface.h).
// Depends on: platform/d3d/device.h, object.h.
#include "platform/d3dx/render_to_surface.h"

#include "platform/d3dx/object.h"

namespace {

class RenderToSurface final : public d3dx::RefCounted<ID3DXRenderToSurface> {
 public:
  RenderToSurface(IDirect3DDevice8* device, const D3DXRTS_DESC& desc, IDirect3DSurface8* depth)
      : device_(d3dx::Share(device)), desc_(desc), depth_(depth) {}

  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = d3dx::Share(device_.get());
    return D3D_OK;
  }
  HRESULT GetDesc(D3DXRTS_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
  }
  HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) override;
  HRESULT EndScene() override;

 private:
  // Puts the saved target, depth buffer and viewport back and drops the saved references.
  void RestoreSaved();

  Ref<IDirect3DDevice8> device_;
  D3DXRTS_DESC desc_;
  Ref<IDirect3DSurface8> depth_;
  bool inScene_ = false;
  Ref<IDirect3DSurface8> savedTarget_;
  Ref<IDirect3DSurface8> savedDepth_;
  D3DVIEWPORT8 savedViewport_{};
};

HRESULT RenderToSurface::BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) {
  if (!surface || inScene_) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
  device_->GetRenderTarget(savedTarget_.put());
  device_->GetDepthStencilSurface(savedDepth_.put());
  device_->GetViewport(&savedViewport_);

  HRESULT hr = device_->SetRenderTarget(surface, depth_.get());
  if (SUCCEEDED(hr)) {
    const D3DVIEWPORT8 whole{0, 0, desc.Width, desc.Height, 0.0f, 1.0f};
    hr = device_->SetViewport(viewport ? viewport : &whole);
  }
  if (SUCCEEDED(hr)) hr = device_->BeginScene();
  if (FAILED(hr)) {
    RestoreSaved();
    return hr;
  }
  inScene_ = true;
  return D3D_OK;
}

HRESULT RenderToSurface::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  const HRESULT hr = device_->EndScene();
  RestoreSaved();
  inScene_ = false;
  return hr;
}

void RenderToSurface::RestoreSaved() {
  device_->SetRenderTarget(savedTarget_.get(), savedDepth_.get());
  device_->SetViewport(&savedViewport_);
  savedTarget_.reset();
  savedDepth_.reset();
}

}  // namespace

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                                  BOOL depthStencil, D3DFORMAT depthFormat, ID3DXRenderToSurface** result) {
  if (!result) return D3DERR_INVALIDCALL;
  *result = nullptr;
  if (!device || width == 0 || height == 0) return D3DERR_INVALIDCALL;
  Ref<IDirect3DSurface8> depth;
  if (depthStencil) {
    const HRESULT hr = device->CreateDepthStencilSurface(width, height, depthFormat, D3DMULTISAMPLE_NONE, depth.put());
    if (FAILED(hr)) return hr;
  }
  const D3DXRTS_DESC desc{width, height, format, depthStencil, depthFormat};
  IDirect3DSurface8* depthSurface = depth.get();
  if (depthSurface) depthSurface->AddRef();
  *result = new RenderToSurface(device, desc, depthSurface);
  return D3D_OK;
}
