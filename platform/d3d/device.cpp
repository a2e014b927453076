// Device creation and destruction, scenes, display mode, cursor and creation parameters. The
// back buffer is an offscreen framebuffer of the presentation size; clip control gives the
// device's window origin (row 0 is the top row) and its 0..1 depth range.
// Depends on: platform/d3d/device_impl.h, platform/window, libepoxy.
#include <cstdio>

#include "platform/d3d/device_impl.h"

namespace d3d {

namespace {

// False for a format FindFormat does not know as well as for colour formats.
bool IsDepthFormat(D3DFORMAT format) {
  const FormatInfo* f = FindFormat(format);
  return f && f->depth;
}

}  // namespace

// The device stays owned by the unique_ptr until Initialise succeeds, so a failure destroys it
// (freeing whatever GL objects it had made) and leaves *out unwritten.
HRESULT Device::Create(window::Window* window, const D3DDEVICE_CREATION_PARAMETERS& creation,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out) {
  if (!window || !params || !out) return D3DERR_INVALIDCALL;
  std::unique_ptr<Device> device(new Device());
  HRESULT hr = device->Initialise(window, creation, params);
  if (FAILED(hr)) return hr;
  *out = device.release();
  return D3D_OK;
}

HRESULT Device::Initialise(window::Window* window, const D3DDEVICE_CREATION_PARAMETERS& creation,
                           D3DPRESENT_PARAMETERS* params) {
  window_ = window;
  creation_ = creation;
  // The window's context must be current before epoxy can report the version; 45 is OpenGL 4.5.
  if (!window_->MakeCurrent()) return D3DERR_NOTAVAILABLE;
  if (epoxy_gl_version() < 45) return D3DERR_NOTAVAILABLE;
  limits_ = QueryDeviceLimits();

  // Presentation size and format: a window of size 0 takes its client area and the desktop's
  // format; full screen needs a real size.
  D3DPRESENT_PARAMETERS p = *params;
  window::Size desktop = window_->DesktopSize();
  if (p.Windowed) {
    window::Size client = window_->ClientSize();
    // A negative client size becomes 0 and is refused by the check below.
    if (p.BackBufferWidth == 0) p.BackBufferWidth = static_cast<UINT>(client.width > 0 ? client.width : 0);
    if (p.BackBufferHeight == 0) p.BackBufferHeight = static_cast<UINT>(client.height > 0 ? client.height : 0);
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = D3DFMT_X8R8G8B8;
  }
  // Catches a full-screen request without a size and a windowed one whose client area is empty.
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
  if (!limits_.FitsTexture(p.BackBufferWidth, p.BackBufferHeight)) return D3DERR_NOTAVAILABLE;
  const FormatInfo* color = FindFormat(p.BackBufferFormat);
  if (!color || !color->colorTarget) return D3DERR_INVALIDCALL;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
  if (!p.hDeviceWindow) p.hDeviceWindow = creation.hFocusWindow;
  // The caller gets the filled-in parameters back, as the device keeps them.
  params_ = p;
  *params = p;
  // Windowed, the mode is the desktop's; full screen, it is the back buffer's size and format at
  // the desktop refresh.
  if (p.Windowed)
    mode_ = D3DDISPLAYMODE{static_cast<UINT>(desktop.width), static_cast<UINT>(desktop.height),
                           static_cast<UINT>(window_->DesktopRefresh()), D3DFMT_X8R8G8B8};
  else
    mode_ = D3DDISPLAYMODE{p.BackBufferWidth, p.BackBufferHeight, static_cast<UINT>(window_->DesktopRefresh()),
                           p.BackBufferFormat};

  // Drains earlier GL errors so the check at the end sees only those of this set-up.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Back buffer, depth buffer and the copy of the last presented frame.
  backBuffer_.reset(new Surface(this, Surface::Kind::Color, color, p.BackBufferWidth, p.BackBufferHeight,
                                D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT));
  if (!backBuffer_->Create()) return D3DERR_OUTOFVIDEOMEMORY;
  if (p.EnableAutoDepthStencil) {
    autoDepth_.reset(new Surface(this, Surface::Kind::Depth, FindFormat(p.AutoDepthStencilFormat), p.BackBufferWidth,
                                 p.BackBufferHeight, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT));
    if (!autoDepth_->Create()) return D3DERR_OUTOFVIDEOMEMORY;
  }
  // The front texture has the back buffer's format and size and keeps the last presented frame.
  glCreateTextures(GL_TEXTURE_2D, 1, &frontTexture_);
  glTextureStorage2D(frontTexture_, 1, color->internalFormat, static_cast<GLsizei>(p.BackBufferWidth),
                     static_cast<GLsizei>(p.BackBufferHeight));
  frontWidth_ = p.BackBufferWidth;
  frontHeight_ = p.BackBufferHeight;
  glCreateFramebuffers(1, &frontFbo_);
  glNamedFramebufferTexture(frontFbo_, GL_COLOR_ATTACHMENT0, frontTexture_, 0);
  glCreateFramebuffers(1, &fbo_);

  // Fixed GL conventions of the device.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex's colour
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDisable(GL_DITHER);
  // Alignment 1 lets pixel rows of any width be uploaded and read back tightly packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.CreateSamplers();
  glCreateBuffers(1, &blendUbo_);
  glNamedBufferData(blendUbo_, sizeof blendMatrices_, nullptr, GL_DYNAMIC_DRAW);
  // Binds fbo_ and the blend uniform buffer at binding 0 and invalidates gl_'s cached state.
  TakeContext();
  // 4 << 20 is 4194304 bytes of streamed vertex data.
  streamSize_ = 4 << 20;
  glCreateBuffers(1, &streamBuffer_);
  glNamedBufferData(streamBuffer_, streamSize_, nullptr, GL_STREAM_DRAW);

  // renderTarget_ and depthStencil_ hold references of their own besides backBuffer_ and
  // autoDepth_, hence the AddRef; each holder releases once.
  renderTarget_.reset(backBuffer_.get());
  backBuffer_->AddRef();
  if (autoDepth_) {
    depthStencil_.reset(autoDepth_.get());
    autoDepth_->AddRef();
  }
  AttachTargets();
  // Checked only after AttachTargets has attached the current targets to fbo_.
  if (glCheckNamedFramebufferStatus(fbo_, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return D3DERR_NOTAVAILABLE;

  state_.Reset(p.EnableAutoDepthStencil != 0, p.BackBufferWidth, p.BackBufferHeight);
  // Windowed presents do not wait for vertical sync; full screen waits one interval.
  window_->SetSwapInterval(p.Windowed ? 0 : 1);
  SetVertexShader(D3DFVF_XYZ);
  if (glGetError() != GL_NO_ERROR) return D3DERR_NOTAVAILABLE;
  return D3D_OK;
}

Device::~Device() {
  // GL deletes act on the current context, so the device's own context is made current first.
  MakeCurrent();
  keepsStorage_ = false;
  // Bound objects first, then everything still alive loses its GL objects while the context exists.
  backBuffer_.reset();
  autoDepth_.reset();
  renderTarget_.reset();
  depthStencil_.reset();
  for (auto& t : textures_) t.reset();
  for (auto& s : streams_) s.buffer.reset();
  indices_.reset();
  // The set is moved into a local first, so the loop walks a set that nothing else changes while
  // each child drops its GL objects and detaches.
  std::unordered_set<DeviceChild*> children;
  children.swap(children_);
  for (DeviceChild* child : children) {
    child->ReleaseGl();
    child->Detach();
  }
  for (const KeptStorage& kept : keptStorage_) glDeleteTextures(1, &kept.texture);
  for (auto& p : programs_) glDeleteProgram(p.second->id);
  for (auto* stages : {&vertexStages_, &fragmentStages_})
    for (auto& s : *stages) glDeleteShader(s.second);
  for (auto& l : fvfLayouts_) gl_.DeleteVertexArray(l.second->vao);
  for (auto& s : shaders_)
    if (s) gl_.DeleteVertexArray(s->entry.vao);
  ReleaseOutput();
  ReleaseLayered();
  gl_.DeleteSamplers();
  glDeleteBuffers(1, &blendUbo_);
  glDeleteBuffers(1, &streamBuffer_);
  // The default framebuffer is bound before fbo_ is deleted.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteFramebuffers(1, &frontFbo_);
  glDeleteTextures(1, &frontTexture_);
}

// Does nothing when no window was given.
void Device::MakeCurrent() {
  if (window_) window_->MakeCurrent();
}

void Device::TakeContext() {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, blendUbo_);
  gl_.Invalidate();
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) {
  if (!mode) return D3DERR_INVALIDCALL;
  *mode = mode_;
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  *params = creation_;
  return D3D_OK;
}

void Device::SetCursorPosition(int x, int y, DWORD) { window_->SetCursorPosition(x, y); }

// Returns the visibility that was set before this call.
BOOL Device::ShowCursor(BOOL show) {
  BOOL previous = cursorVisible_ ? TRUE : FALSE;
  cursorVisible_ = show != FALSE;
  window_->SetCursorVisible(cursorVisible_);
  return previous;
}

// Only a flag: scenes cannot nest, and EndScene fails without an open one.
HRESULT Device::BeginScene() {
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

}  // namespace d3d
