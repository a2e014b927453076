// Render targets, clears and presentation. Present copies the back buffer into the kept frame
// (read back by screenshots and tests) and, with a window, blits that frame to it scaled with its
// aspect kept, letterboxed in black.
// Depends on: platform/d3d/device_impl.h, platform/window.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/d3d/device_impl.h"

namespace d3d {

void Device::AttachTargets() {
  glNamedFramebufferTexture(fbo_, GL_COLOR_ATTACHMENT0, renderTarget_->GlTexture(), renderTarget_->GlLevel());
  GLuint depth = depthStencil_ ? depthStencil_->GlTexture() : 0;
  bool stencil = depthStencil_ && depthStencil_->format()->stencil;
  // Only one of the two depth attachment points holds the buffer.
  glNamedFramebufferTexture(fbo_, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
  glNamedFramebufferTexture(fbo_, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, depth, 0);
}

HRESULT Device::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) {
  Surface* color = renderTarget ? dynamic_cast<Surface*>(renderTarget) : renderTarget_.get();
  Surface* depth = depthStencil ? dynamic_cast<Surface*>(depthStencil) : nullptr;
  if (!color || !color->IsColorTarget() || !color->GlTexture()) return D3DERR_INVALIDCALL;
  if (depthStencil && (!depth || depth->kind() != Surface::Kind::Depth || !depth->GlTexture())) return D3DERR_INVALIDCALL;
  if (depth && (depth->width() < color->width() || depth->height() < color->height())) return D3DERR_INVALIDCALL;
  color->AddRef();
  if (depth) depth->AddRef();
  renderTarget_.reset(color);
  depthStencil_.reset(depth);
  AttachTargets();
  // A new target brings a viewport covering all of it.
  state_.viewport = D3DVIEWPORT8{0, 0, color->width(), color->height(), 0.0f, 1.0f};
  dirty_ |= kDirtyViewport | kDirtyRaster;
  Touch(kGroupViewport);
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** renderTarget) {
  if (!renderTarget) return D3DERR_INVALIDCALL;
  renderTarget_->AddRef();
  *renderTarget = renderTarget_.get();
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** depthStencil) {
  if (!depthStencil) return D3DERR_INVALIDCALL;
  *depthStencil = nullptr;
  if (!depthStencil_) return static_cast<HRESULT>(0x88760866u);  // not found
  depthStencil_->AddRef();
  *depthStencil = depthStencil_.get();
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
  if (index != 0 || !surface) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *surface = backBuffer_.get();
  return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !depthStencil_->format()->stencil) return D3DERR_INVALIDCALL;
  if (count > 0 && !rects) return D3DERR_INVALIDCALL;
  // Clears write every channel and depth whatever the masks say; the next draw restores them.
  gl_.ColorMask(0xF);
  gl_.Depth(false, GL_ALWAYS, true);
  dirty_ |= kDirtyRaster | kDirtyViewport;
  // A target without alpha is cleared to alpha 1, as it reads.
  const bool noAlpha = FormatHasNoAlpha(renderTarget_->format()->format);
  const float rgba[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                         noAlpha ? 1.0f : (color >> 24) / 255.0f};
  const GLint stencilValue = static_cast<GLint>(stencil & 0xFF);
  const D3DVIEWPORT8& vp = state_.viewport;
  LONG vx1 = static_cast<LONG>(vp.X), vy1 = static_cast<LONG>(vp.Y);
  LONG vx2 = vx1 + static_cast<LONG>(vp.Width), vy2 = vy1 + static_cast<LONG>(vp.Height);
  DWORD areas = count == 0 ? 1 : count;
  for (DWORD i = 0; i < areas; ++i) {
    LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
    if (count > 0) {
      x1 = std::max(x1, rects[i].x1), y1 = std::max(y1, rects[i].y1);
      x2 = std::min(x2, rects[i].x2), y2 = std::min(y2, rects[i].y2);
      if (x2 <= x1 || y2 <= y1) continue;
    }
    const GlRect r = TargetRect(x1, y1, x2, y2);
    gl_.Scissor(true, r.x, r.y, r.width, r.height);
    if (flags & D3DCLEAR_TARGET) glClearNamedFramebufferfv(fbo_, GL_COLOR, 0, rgba);
    if ((flags & D3DCLEAR_ZBUFFER) && (flags & D3DCLEAR_STENCIL))
      glClearNamedFramebufferfi(fbo_, GL_DEPTH_STENCIL, 0, z, stencilValue);
    else if (flags & D3DCLEAR_ZBUFFER)
      glClearNamedFramebufferfv(fbo_, GL_DEPTH, 0, &z);
    else if (flags & D3DCLEAR_STENCIL)
      glClearNamedFramebufferiv(fbo_, GL_STENCIL, 0, &stencilValue);
  }
  return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND overrideWindow, const void*) {
  MakeCurrent();
  UINT w = frontWidth_, h = frontHeight_;
  KeepPresentedFrame();
  presented_ = true;
  if (counters_.presents++ == 0)
    counters_.firstPresentTime = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  if (!window_->Headless()) {
    window::Size drawable = window_->DrawableSize();
    if (drawable.width > 0 && drawable.height > 0) {
      // The frame fills the drawable with its aspect kept; the rest stays black.
      const window::Rect to = window::FitFrame({static_cast<int>(w), static_cast<int>(h)}, drawable);
      gl_.Scissor(false, 0, 0, 0, 0);
      gl_.ColorMask(0xF);
      dirty_ |= kDirtyRaster | kDirtyViewport;
      const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      glClearNamedFramebufferfv(0, GL_COLOR, 0, black);
      // The kept frame has its top row first; the window's row 0 is its bottom row.
      glBlitNamedFramebuffer(frontFbo_, 0, 0, 0, static_cast<GLint>(w), static_cast<GLint>(h), to.x, to.y + to.height,
                             to.x + to.width, to.y, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      window_->Swap();
    }
  }
  return D3D_OK;
}

bool Device::ReadPresentedFrame(uint32_t* pixels, UINT width, UINT height) {
  if (!presented_ || !pixels || width != frontWidth_ || height != frontHeight_) return false;
  MakeCurrent();
  size_t bytes = static_cast<size_t>(width) * height * 4;
  glGetTextureImage(frontTexture_, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), pixels);
  // Formats without alpha read as opaque.
  if (FormatHasNoAlpha(backBuffer_->format()->format))
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) pixels[i] |= 0xFF000000u;
  return true;
}

HRESULT Device::GetFrontBuffer(IDirect3DSurface8* destination) {
  Surface* dest = dynamic_cast<Surface*>(destination);
  if (!dest || dest->kind() != Surface::Kind::Image || dest->format()->format != D3DFMT_A8R8G8B8)
    return D3DERR_INVALIDCALL;
  // Only this device's frame is known: it sits at the top-left of the picture, black around it.
  std::vector<uint8_t>& out = dest->Pixels();
  UINT dw = dest->width(), dh = dest->height();
  for (size_t i = 0; i < static_cast<size_t>(dw) * dh; ++i) std::memcpy(&out[i * 4], "\0\0\0\xff", 4);
  if (!presented_) return D3D_OK;
  UINT w = frontWidth_, h = frontHeight_;
  std::vector<uint32_t> frame(static_cast<size_t>(w) * h);
  if (!ReadPresentedFrame(frame.data(), w, h)) return D3DERR_INVALIDCALL;
  UINT cw = std::min(w, dw), ch = std::min(h, dh);
  for (UINT y = 0; y < ch; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * dw * 4], &frame[static_cast<size_t>(y) * w], static_cast<size_t>(cw) * 4);
  return D3D_OK;
}

}  // namespace d3d
