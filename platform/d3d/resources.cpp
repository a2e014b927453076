// Textures, surfaces and buffers on OpenGL. Lockable resources (every pool but DEFAULT, and
// DYNAMIC textures) keep a CPU copy: Lock hands out a pointer into it, Unlock uploads the locked
// part. Texture levels are surfaces owned by their texture; their references count on it.
// Depends on: platform/d3d/resources.h, platform/d3d/device_impl.h.
#include "platform/d3d/resources.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d/device_impl.h"

namespace d3d {

// ---- DeviceChild ----

namespace {
size_t liveChildren = 0;  // every device child in the process, with or without its device
}  // namespace

// Every child is counted, even one built with no device: texture level surfaces pass null here, so
// a texture of three levels counts as four live objects. Only children that have a device register
// with it for cleanup.
DeviceChild::DeviceChild(Device* device) : device_(device) {
  ++liveChildren;
  if (device_) device_->Register(this);
}

// After Detach the pointer is null, so the destructor never reaches a device that has already
// gone.
DeviceChild::~DeviceChild() {
  --liveChildren;
  if (device_) device_->Unregister(this);
}

// The caller owns the returned pointer, so a reference is added first. This fails once the device
// has gone.
HRESULT DeviceChild::ReturnDevice(IDirect3DDevice8** out) {
  if (!out) return D3DERR_INVALIDCALL;
  if (!device_) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *out = device_;
  return D3D_OK;
}

// MakeCurrent comes first because glDeleteTextures acts on the current context. Without a device
// no GL call is made. The name is zeroed either way, so a second call does nothing.
void DeviceChild::DeleteGlTexture(GLuint* texture) {
  if (*texture && device_) {
    device_->MakeCurrent();
    device_->ForgetTexture(*texture);
    glDeleteTextures(1, texture);
  }
  *texture = 0;
}

// Same order as DeleteGlTexture. Zeroing the name keeps a repeated ReleaseGl from deleting twice.
void DeviceChild::DeleteGlBuffer(GLuint* buffer) {
  if (*buffer && device_) {
    device_->MakeCurrent();
    device_->ForgetBuffer(*buffer);
    glDeleteBuffers(1, buffer);
  }
  *buffer = 0;
}

// Counts halvings of the larger side down to 1. For example, 256 x 64 gives 256, 128, …, 1, which
// is 9 levels; 1 x 1 and 0 x 0 both give 1.
UINT FullMipCount(UINT width, UINT height) {
  UINT n = 1;
  UINT size = std::max(width, height);
  while (size > 1) {
    size >>= 1;
    ++n;
  }
  return n;
}

namespace {

// Applies the format's channel routing to a GL texture.
void ApplySwizzle(GLuint texture, Swizzle swizzle) {
  GLint rgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  switch (swizzle) {
    // The texture keeps GL's identity routing, and no GL call is made.
    case Swizzle::None: return;
    case Swizzle::AlphaOne: rgba[3] = GL_ONE; break;
    // The luminance sits in the red channel and is copied to R, G and B. Alpha reads one here; the
    // LuminanceAlpha case takes alpha from green.
    case Swizzle::Luminance: rgba[0] = rgba[1] = rgba[2] = GL_RED, rgba[3] = GL_ONE; break;
    case Swizzle::LuminanceAlpha: rgba[0] = rgba[1] = rgba[2] = GL_RED, rgba[3] = GL_GREEN; break;
    // Colour reads zero and alpha comes from the single stored channel.
    case Swizzle::AlphaOnly: rgba[0] = rgba[1] = rgba[2] = GL_ZERO, rgba[3] = GL_RED; break;
  }
  glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, rgba);
}

// Validates a lock rectangle against a width x height image; null means the whole image.
bool LockArea(const RECT* rect, UINT width, UINT height, RECT* out) {
  if (!rect) {
    *out = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    return true;
  }
  // Right and bottom are exclusive and the rectangle must not be empty. On a 4 x 4 image,
  // {0,0,4,4} passes and {0,0,5,4} fails.
  if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
      rect->right > static_cast<LONG>(width) || rect->bottom > static_cast<LONG>(height))
    return false;
  *out = *rect;
  return true;
}

// Uploads a rectangle of a CPU image (rows of width pixels) into a GL texture level.
void UploadRect(GLuint texture, GLint level, const FormatInfo* f, const uint8_t* pixels, UINT width, const RECT& r) {
  // The row length is the whole CPU image's width, so GL steps full rows while copying only the
  // rectangle. An alignment of 1 matches rows packed with no padding.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The address of the rectangle's top-left pixel: at width 64 and 4 bytes a pixel, (left 2, top
  // 3) is (3 * 64 + 2) * 4 = 776 bytes in.
  const uint8_t* first = pixels + (static_cast<size_t>(r.top) * width + static_cast<size_t>(r.left)) * f->bytesPerPixel;
  glTextureSubImage2D(texture, level, r.left, r.top, r.right - r.left, r.bottom - r.top, f->pixelFormat, f->pixelType,
                      first);
  // Unpack state is context-wide, so it is reset to tightly packed rows for later uploads.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void FillDesc(D3DSURFACE_DESC* desc, const FormatInfo* f, DWORD usage, D3DPOOL pool, UINT width, UINT height) {
  desc->Format = f->format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage;
  desc->Pool = pool;
  // There is no row padding, matching the pitch the locks return.
  desc->Size = width * height * f->bytesPerPixel;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = width;
  desc->Height = height;
}

}  // namespace

// ---- Surface ----

Surface::Surface(Device* device, Texture* container, UINT level, UINT width, UINT height)
    : DeviceChild(nullptr),
      kind_(Kind::Level),
      format_(container->format()),
      width_(width),
      height_(height),
      usage_(container->usage()),
      pool_(container->pool()),
      container_(container),
      level_(level) {}

Surface::Surface(Device* device, Kind kind, const FormatInfo* format, UINT width, UINT height, DWORD usage,
                 D3DPOOL pool)
    : DeviceChild(device), kind_(kind), format_(format), width_(width), height_(height), usage_(usage), pool_(pool) {}

Surface::~Surface() { ReleaseGl(); }

// Image surfaces live only in memory. Levels use their texture's storage and have nothing to
// create. Colour and depth surfaces get GL storage at their reported size.
bool Surface::Create() {
  if (kind_ == Kind::Image) {
    pixels_.assign(static_cast<size_t>(width_) * height_ * format_->bytesPerPixel, 0);
    return true;
  }
  if (kind_ == Kind::Level) return true;
  return ResizeStorage(width_, height_);
}

bool Surface::ResizeStorage(UINT width, UINT height) {
  if (kind_ != Kind::Color && kind_ != Kind::Depth) return false;
  ReleaseGl();
  // The size is stored before the storage is taken, so ReleaseGl hands the storage back to the
  // device under the size it really has.
  storageWidth_ = width, storageHeight_ = height;
  // Pooled storage of this format and size is reused when the device has one; otherwise a new
  // texture is made.
  if (OwnerDevice()) texture_ = OwnerDevice()->TakeStorage(format_, width, height, 1);
  if (texture_) return true;
  glCreateTextures(GL_TEXTURE_2D, 1, &texture_);
  glTextureStorage2D(texture_, 1, format_->internalFormat, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glTextureParameteri(texture_, GL_TEXTURE_MAX_LEVEL, 0);
  if (kind_ == Kind::Color) ApplySwizzle(texture_, format_->swizzle);
  // glGetError reports any error pending since the last check, so an earlier error also reads as
  // failure.
  return glGetError() == GL_NO_ERROR;
}

// A level's references go to its texture, so a level handed out by GetSurfaceLevel keeps the whole
// texture, and itself, alive.
DWORD Surface::AddRef() { return container_ ? container_->AddRef() : RefCounted::AddRef(); }

DWORD Surface::Release() { return container_ ? container_->Release() : RefCounted::Release(); }

HRESULT Surface::GetDevice(IDirect3DDevice8** device) {
  return container_ ? container_->GetDevice(device) : ReturnDevice(device);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  FillDesc(desc, format_, usage_, pool_, width_, height_);
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // A level lock goes to its texture, which holds the CPU copy. Among standalone surfaces only
  // images can be locked; colour and depth surfaces are refused.
  if (container_) return container_->LockRect(level_, locked, rect, flags);
  if (!locked || kind_ != Kind::Image || locked_) return D3DERR_INVALIDCALL;
  RECT r;
  if (!LockArea(rect, width_, height_, &r)) return D3DERR_INVALIDCALL;
  size_t pitch = static_cast<size_t>(width_) * format_->bytesPerPixel;
  locked->Pitch = static_cast<int>(pitch);
  // pBits points at the rectangle's first pixel, while the pitch stays the full row.
  locked->pBits = pixels_.data() + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * format_->bytesPerPixel;
  locked_ = true;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (container_) return container_->UnlockRect(level_);
  if (!locked_) return D3DERR_INVALIDCALL;
  // An image has no GL copy, so unlocking only clears the flag.
  locked_ = false;
  return D3D_OK;
}

void Surface::ReleaseGl() {
  // If the device keeps the storage for reuse, the name is zeroed so DeleteGlTexture deletes
  // nothing. Level surfaces hold no name of their own.
  if (texture_ && OwnerDevice() && OwnerDevice()->KeepStorage(texture_, format_, storageWidth_, storageHeight_, 1))
    texture_ = 0;
  DeleteGlTexture(&texture_);
}

// A level reports its texture's name, and GlLevel picks the level within it.
GLuint Surface::GlTexture() const { return container_ ? container_->gl() : texture_; }

bool Surface::IsColorTarget() const {
  if (kind_ == Kind::Color) return true;
  // A texture level is a target only when its texture has RENDERTARGET usage.
  return kind_ == Kind::Level && (usage_ & D3DUSAGE_RENDERTARGET) != 0;
}

// ---- Texture ----

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo* format,
                 D3DPOOL pool)
    : DeviceChild(device), width_(width), height_(height), usage_(usage), format_(format), pool_(pool) {
  levels_.resize(levels);
  for (UINT i = 0; i < levels; ++i) {
    Level& l = levels_[i];
    // Each level halves, floored at 1: 100 x 30 with four levels gives 100 x 30, 50 x 15, 25 x 7
    // and 12 x 3.
    l.width = std::max(1u, width >> i);
    l.height = std::max(1u, height >> i);
    l.surface = std::make_unique<Surface>(device, this, i, l.width, l.height);
  }
}

Texture::~Texture() {
  // bytes_ stays 0 when Create was refused its budget, so nothing is given back then.
  if (OwnerDevice()) OwnerDevice()->GiveTextureBytes(bytes_);
  ReleaseGl();
}

// In the DEFAULT pool only DYNAMIC textures keep a CPU copy.
bool Texture::Lockable() const { return pool_ != D3DPOOL_DEFAULT || (usage_ & D3DUSAGE_DYNAMIC) != 0; }

bool Texture::Create() {
  uint64_t bytes = 0;
  for (const Level& l : levels_) bytes += uint64_t{l.width} * l.height * format_->bytesPerPixel;
  // The memory budget for all levels is taken before any GL call. A refusal returns false with no
  // GL object made; bytes_ is kept even if GL fails later, so the destructor returns it.
  if (!OwnerDevice() || !OwnerDevice()->TakeTextureBytes(bytes)) return false;
  bytes_ = bytes;
  const auto levels = static_cast<UINT>(levels_.size());
  gl_ = OwnerDevice()->TakeStorage(format_, width_, height_, levels);
  if (gl_) return true;
  glCreateTextures(GL_TEXTURE_2D, 1, &gl_);
  glTextureStorage2D(gl_, static_cast<GLsizei>(levels), format_->internalFormat, static_cast<GLsizei>(width_),
                     static_cast<GLsizei>(height_));
  // Without MAX_LEVEL a partial chain would be incomplete under a mipmapped filter.
  glTextureParameteri(gl_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
  ApplySwizzle(gl_, format_->swizzle);
  // Clearing with null data fills zeros, the same as the CPU copy made at the first lock.
  for (UINT i = 0; i < levels_.size(); ++i) glClearTexImage(gl_, static_cast<GLint>(i), format_->pixelFormat,
                                                            format_->pixelType, nullptr);
  return glGetError() == GL_NO_ERROR;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) { return ReturnDevice(device); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (level >= levels_.size() || !desc) return D3DERR_INVALIDCALL;
  FillDesc(desc, format_, usage_, pool_, levels_[level].width, levels_[level].height);
  return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  if (level >= levels_.size() || !surface) return D3DERR_INVALIDCALL;
  // The reference goes on the texture, since a level's references count there.
  AddRef();
  *surface = levels_[level].surface.get();
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  // Each level locks on its own; a second lock of the same level is refused until it is unlocked.
  if (level >= levels_.size() || !locked || !Lockable()) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  if (l.locked) return D3DERR_INVALIDCALL;
  RECT r;
  if (!LockArea(rect, l.width, l.height, &r)) return D3DERR_INVALIDCALL;
  size_t pitch = static_cast<size_t>(l.width) * format_->bytesPerPixel;
  // The system copy is made at the first lock, zero like the new GL level; a level given whole
  // (TakeLevel) already has one.
  if (l.shadow.empty()) l.shadow.assign((pitch * l.height + 3) / 4, 0);
  locked->Pitch = static_cast<int>(pitch);
  locked->pBits = l.bytes() + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * format_->bytesPerPixel;
  l.locked = true;
  l.rect = r;
  l.flags = flags;
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level >= levels_.size() || !levels_[level].locked) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  l.locked = false;
  // Read-only locks upload nothing. Others upload only the locked rectangle. With the device gone,
  // only the CPU copy changes.
  if (!(l.flags & D3DLOCK_READONLY) && gl_ && OwnerDevice()) {
    OwnerDevice()->MakeCurrent();
    UploadRect(gl_, static_cast<GLint>(level), format_, l.bytes(), l.width, l.rect);
  }
  return D3D_OK;
}

HRESULT Texture::TakeLevel(UINT level, std::vector<uint32_t>&& pixels) {
  // The vector holds one 32-bit word per texel, so only 4-byte formats qualify. The size must be
  // exactly width x height.
  if (level >= levels_.size() || !Lockable() || format_->bytesPerPixel != 4) return D3DERR_INVALIDCALL;
  Level& l = levels_[level];
  if (l.locked || pixels.size() != static_cast<size_t>(l.width) * l.height) return D3DERR_INVALIDCALL;
  // The vector's storage is taken over without a copy and becomes the level's CPU copy for later
  // locks.
  l.shadow = std::move(pixels);
  if (gl_ && OwnerDevice()) {
    OwnerDevice()->MakeCurrent();
    UploadRect(gl_, static_cast<GLint>(level), format_, l.bytes(), l.width,
               RECT{0, 0, static_cast<LONG>(l.width), static_cast<LONG>(l.height)});
  }
  return D3D_OK;
}

void Texture::ReleaseGl() {
  if (gl_ && OwnerDevice() && OwnerDevice()->KeepStorage(gl_, format_, width_, height_, static_cast<UINT>(levels_.size())))
    gl_ = 0;
  DeleteGlTexture(&gl_);
}

// ---- Buffers ----

BufferStore::BufferStore(Device* device, UINT length) : DeviceChild(device) { bytes_.assign(length, 0); }

BufferStore::~BufferStore() { ReleaseGl(); }

// The buffer starts as its zeroed CPU copy.
bool BufferStore::Create() {
  glCreateBuffers(1, &gl_);
  glNamedBufferData(gl_, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(), GL_DYNAMIC_DRAW);
  return glGetError() == GL_NO_ERROR;
}

HRESULT BufferStore::LockBytes(UINT offset, UINT size, BYTE** data, DWORD flags) {
  if (!data || offset > bytes_.size()) return D3DERR_INVALIDCALL;
  // A size of 0 means up to the end: for a length of 100 at offset 40, that is 60 bytes.
  if (size == 0) size = static_cast<UINT>(bytes_.size()) - offset;
  // This subtraction cannot wrap, because offset was checked against the length above.
  if (size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
  *data = bytes_.data() + offset;
  if (!(flags & D3DLOCK_READONLY)) {
    // readOnly_ means no write is pending since the last upload, so the dirty range starts afresh.
    // Otherwise it grows to cover both ranges: writes at [0,16) and [64,80) give [0,80).
    if (readOnly_) {
      dirtyBegin_ = offset, dirtyEnd_ = offset + size;
    } else {
      dirtyBegin_ = std::min(dirtyBegin_, offset), dirtyEnd_ = std::max(dirtyEnd_, offset + size);
    }
    readOnly_ = false;
  }
  // Locks nest; the upload happens only on the last Unlock.
  ++locks_;
  return D3D_OK;
}

HRESULT BufferStore::UnlockBytes() {
  if (locks_ == 0) return D3DERR_INVALIDCALL;
  if (--locks_ > 0 || readOnly_) return D3D_OK;
  readOnly_ = true;
  // With no GL buffer, no device or an empty range, the CPU copy alone holds the data.
  if (!gl_ || !OwnerDevice() || dirtyEnd_ <= dirtyBegin_) return D3D_OK;
  OwnerDevice()->MakeCurrent();
  if (dirtyBegin_ == 0 && dirtyEnd_ == bytes_.size()) {
    // A whole rewrite gets fresh storage, so draws still using the old contents never wait.
    glNamedBufferData(gl_, static_cast<GLsizeiptr>(bytes_.size()), bytes_.data(), GL_DYNAMIC_DRAW);
  } else {
    // A partial write uploads just the dirty span.
    glNamedBufferSubData(gl_, dirtyBegin_, dirtyEnd_ - dirtyBegin_, bytes_.data() + dirtyBegin_);
  }
  return D3D_OK;
}

void BufferStore::ReleaseGl() { DeleteGlBuffer(&gl_); }

VertexBuffer::VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : Buffer(device, length), usage_(usage), fvf_(fvf), pool_(pool) {}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, length(), fvf_};
  return D3D_OK;
}

IndexBuffer::IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : Buffer(device, length), usage_(usage), format_(format), pool_(pool) {}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = D3DINDEXBUFFER_DESC{format_, D3DRTYPE_INDEXBUFFER, usage_, pool_, length()};
  return D3D_OK;
}

}  // namespace d3d

size_t LiveDeviceObjects() { return d3d::liveChildren; }

HRESULT TakeTextureLevel(IDirect3DTexture8* texture, UINT level, std::vector<uint32_t>&& pixels) {
  // Null, or an interface not implemented by d3d::Texture, gives D3DERR_INVALIDCALL.
  auto* own = dynamic_cast<d3d::Texture*>(texture);
  return own ? own->TakeLevel(level, std::move(pixels)) : D3DERR_INVALIDCALL;
}
