// The off-screen render target and the screenshot (see render_target.h).
#include "host/render_target.h"

#include <cstdio>
#include <filesystem>

#include "platform/d3dx/surface_io.h"
#include "platform/os/dialogs.h"

textureRenderTarget::~textureRenderTarget() { Release(); }

void textureRenderTarget::Release() {
  renderToSurface_.reset();
  surface_.reset();
  texture_.reset();
}

// A stencil request wins over depthBits: it always gives D24S8, even with depthBits 0. A count not
// listed falls back to D16, so 8 bits gives D16.
D3DFORMAT textureRenderTarget::DepthFormat(UINT depthBits, bool stencil) {
  if (stencil) return D3DFMT_D24S8;
  switch (depthBits) {
    case 0: return D3DFMT_UNKNOWN;  // no depth buffer
    case 16: return D3DFMT_D16;
    case 24: return D3DFMT_D24X8;
    case 32: return D3DFMT_D32;
    default: return D3DFMT_D16;
  }
}

bool textureRenderTarget::Create(HWND window, IDirect3DDevice8* device, UINT width, UINT height, UINT depthBits,
                                 bool stencil) {
  // R8G8B8 is tried first, and X8R8G8B8 only when that fails; the box appears only when both
  // attempts fail.
  if (FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R8G8B8, D3DPOOL_DEFAULT,
                                   texture_.put())) &&
      FAILED(device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                   texture_.put()))) {
    texture_.reset();
    os::MessageBox("Error: Couldn't creat texture with using as RENDER TARGET", "ERROR");
    return false;
  }
  // The render-to-surface object takes its size and format from the level actually created rather
  // than from width and height; with no surface, desc stays zeroed.
  texture_->GetSurfaceLevel(0, surface_.put());
  D3DSURFACE_DESC desc{};
  if (surface_) surface_->GetDesc(&desc);

  const D3DFORMAT depthFormat = DepthFormat(depthBits, stencil);
  // Depth is enabled only for nonzero depthBits, so a stencil request with 0 bits passes D24S8
  // with depth off.
  if (FAILED(D3DXCreateRenderToSurface(device, desc.Width, desc.Height, desc.Format, depthBits != 0 ? TRUE : FALSE,
                                       depthFormat, renderToSurface_.put()))) {
    renderToSurface_.reset();
    os::MessageBox("Error: Couldn't creat Render To Surface", "ERROR");
    return false;
  }
  return true;
}

void textureRenderTarget::Begin(IDirect3DDevice8* device) {
  if (renderToSurface_) renderToSurface_->BeginScene(surface_.get(), nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
}

void textureRenderTarget::End() {
  if (renderToSurface_) renderToSurface_->EndScene();
}

// For example, demoTime 1234 gives image1234.bmp; 32 bytes hold the fixed text with any int and
// its terminator.
std::string ScreenshotName(int demoTime) {
  char name[32];
  std::snprintf(name, sizeof name, "image%d.bmp", demoTime);
  return name;
}

// The front buffer is copied into an A8R8G8B8 image surface of the display mode's size. A failure
// at any step returns "" at once.
std::string SaveScreenshot(IDirect3DDevice8* device, int demoTime) {
  D3DDISPLAYMODE mode{};
  if (FAILED(device->GetDisplayMode(&mode))) return "";
  Ref<IDirect3DSurface8> surface;
  if (FAILED(device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, surface.put()))) return "";
  if (FAILED(device->GetFrontBuffer(surface.get()))) return "";
  const std::string name = ScreenshotName(demoTime);
  if (FAILED(D3DXSaveSurfaceToFileA(name.c_str(), D3DXIFF_BMP, surface.get(), nullptr, nullptr))) return "";
  std::error_code ec;
  // When the absolute path cannot be formed, the relative name is returned instead, which is still
  // non-empty, so the caller still sees that the file was saved.
  const std::filesystem::path path = std::filesystem::absolute(name, ec);
  return ec ? name : path.string();
}
