// A device brought back to the state of a fresh one, and devices lent to every CreateDevice of
// the same buffers, so that many shows played one after another in one process (the fuzz targets)
// draw on one device without making a device and compiling its programs for each. The compiled
// programs stay through a reset: each is a pure function of its key, not something a show made.
// Depends on: platform/d3d/device_impl.h.
#include <vector>

#include "platform/d3d/device_impl.h"

namespace d3d {

namespace {

std::vector<Device*> lent;  // borrowed: the lender keeps a reference to each while it lends

// Whether a device made with these parameters would have the same back buffer and depth buffer.
bool SameBuffers(const D3DPRESENT_PARAMETERS& a, const D3DPRESENT_PARAMETERS& b) {
  return a.BackBufferWidth == b.BackBufferWidth && a.BackBufferHeight == b.BackBufferHeight &&
         a.BackBufferFormat == b.BackBufferFormat && (a.EnableAutoDepthStencil != 0) == (b.EnableAutoDepthStencil != 0) &&
         (!a.EnableAutoDepthStencil || a.AutoDepthStencilFormat == b.AutoDepthStencilFormat);
}

}  // namespace

HRESULT Device::ResetToFresh(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS p = *params;
  if (p.BackBufferWidth == 0) p.BackBufferWidth = params_.BackBufferWidth;
  if (p.BackBufferHeight == 0) p.BackBufferHeight = params_.BackBufferHeight;
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = params_.BackBufferFormat;
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (!p.hDeviceWindow) p.hDeviceWindow = creation.hFocusWindow;
  if (!SameBuffers(p, params_)) return D3DERR_INVALIDCALL;
  MakeCurrent();
  // Another device may have drawn on this context since (kept devices of two back-buffer formats
  // share one).
  TakeContext();
  // A GL error the previous show left pending is not the reset's: the result below speaks for the
  // reset's own calls.
  while (glGetError() != GL_NO_ERROR) {
  }
  creation_ = creation;
  params_ = p;
  *params = p;
  if (!p.Windowed) mode_ = D3DDISPLAYMODE{p.BackBufferWidth, p.BackBufferHeight, mode_.RefreshRate, p.BackBufferFormat};
  else mode_ = D3DDISPLAYMODE{static_cast<UINT>(window_->DesktopSize().width),
                              static_cast<UINT>(window_->DesktopSize().height), mode_.RefreshRate, D3DFMT_X8R8G8B8};
  inScene_ = false;
  cursorVisible_ = true;

  // Every binding let go, so the previous show's resources can go with its last reference.
  for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) SetTexture(stage, nullptr);
  for (UINT stream = 0; stream < kMaxStreams; ++stream) SetStreamSource(stream, nullptr, 0);
  SetIndices(nullptr, 0);
  SetRenderTarget(backBuffer_.get(), autoDepth_.get());
  // Shader handles are numbered from the first again; the programs of their vertex programs go too.
  for (size_t slot = 0; slot < shaders_.size(); ++slot)
    if (shaders_[slot]) DeleteVertexShader(static_cast<DWORD>((slot + 1) * 2 + 1));
  shaders_.clear();

  // The output at the back buffer's own size, nothing presented, and buffers as new storage holds them.
  if (samples_ != 1 || frontWidth_ != p.BackBufferWidth || frontHeight_ != p.BackBufferHeight)
    SetOutputSize(p.BackBufferWidth, p.BackBufferHeight, 1);
  DropFrameReads();
  presented_ = false;
  for (Surface* surface : {backBuffer_.get(), autoDepth_.get()})
    if (surface) glClearTexImage(surface->GlTexture(), 0, surface->format()->pixelFormat, surface->format()->pixelType,
                                 nullptr);
  glClearTexImage(frontTexture_, 0, backBuffer_->format()->pixelFormat, backBuffer_->format()->pixelType, nullptr);

  // The recorded state of a fresh device; every uniform group moves on, so each program receives
  // the new values at its next draw, and every GL state is applied anew by the next draw.
  state_.Reset(p.EnableAutoDepthStencil != 0, p.BackBufferWidth, p.BackBufferHeight);
  for (int group = 0; group < kGroupCount; ++group) Touch(static_cast<UniformGroup>(group));
  SetVertexShader(D3DFVF_XYZ);
  dirty_ = ~0u;
  samplerDirty_ = 0xFF;
  program_ = nullptr;
  counters_ = DeviceCounters{};
  return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_NOTAVAILABLE;
}

GLuint Device::TakeStorage(const FormatInfo* format, UINT width, UINT height, UINT levels) {
  for (auto kept = keptStorage_.begin(); kept != keptStorage_.end(); ++kept) {
    if (kept->format != format || kept->width != width || kept->height != height || kept->levels != levels) continue;
    const GLuint texture = kept->texture;
    keptStorage_.erase(kept);
    for (UINT level = 0; level < levels; ++level)
      glClearTexImage(texture, static_cast<GLint>(level), format->pixelFormat, format->pixelType, nullptr);
    return texture;
  }
  return 0;
}

bool Device::KeepStorage(GLuint texture, const FormatInfo* format, UINT width, UINT height, UINT levels) {
  constexpr uint64_t kLeastBytes = 1 << 20;  // smaller storage is cheap to make anew
  constexpr size_t kMostKept = 4;
  if (!keepsStorage_ || uint64_t{width} * height * format->bytesPerPixel < kLeastBytes) return false;
  MakeCurrent();
  ForgetTexture(texture);
  if (keptStorage_.size() == kMostKept) {
    glDeleteTextures(1, &keptStorage_.front().texture);
    keptStorage_.erase(keptStorage_.begin());
  }
  keptStorage_.push_back({format, width, height, levels, texture});
  return true;
}

IDirect3DDevice8* TakeLentDevice(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS* params) {
  if (!params) return nullptr;
  for (Device* device : lent) {
    // Lent only while no show holds it: the lender's reference and this one.
    if (device->AddRef() == 2 && SUCCEEDED(device->ResetToFresh(creation, params))) return device;
    device->Release();
  }
  return nullptr;
}

}  // namespace d3d

void LendDevice(IDirect3DDevice8* device) {
  if (!device) return d3d::lent.clear();
  if (auto* made = dynamic_cast<d3d::Device*>(device)) {
    made->StartKeepingStorage();
    d3d::lent.push_back(made);
  }
}
