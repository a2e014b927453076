// Render-to-surface: a scene drawn into a surface other than the back buffer, with the helper's
// own depth buffer. BeginScene switches the device over and opens a device scene; EndScene closes
// it and switches back.
// Depends on: platform/d3d/device.h.
#pragma once
#include "platform/d3d/device.h"

struct D3DXRTS_DESC {
  UINT Width;
  UINT Height;
  D3DFORMAT Format;
  BOOL DepthStencil;
  D3DFORMAT DepthStencilFormat;
};

class ID3DXRenderToSurface : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual HRESULT GetDesc(D3DXRTS_DESC* desc) = 0;
  // Saves the render target, depth buffer and viewport, switches to surface and the helper's depth
  // buffer, sets viewport (null: the whole surface) and begins a device scene. When the device
  // refuses the scene (one is already open) everything saved is put back and the refusal returned.
  virtual HRESULT BeginScene(IDirect3DSurface8* surface, const D3DVIEWPORT8* viewport) = 0;
  // Ends the device scene and puts back what BeginScene saved. Without a scene of its own it
  // changes nothing and fails.
  virtual HRESULT EndScene() = 0;
};

// Creates the helper for surfaces of the given size and format, with a depth buffer of depthFormat
// when depthStencil is set.
HRESULT D3DXCreateRenderToSurface(IDirect3DDevice8* device, UINT width, UINT height, D3DFORMAT format,
                                  BOOL depthStencil, D3DFORMAT depthFormat, ID3DXRenderToSurface** result);
