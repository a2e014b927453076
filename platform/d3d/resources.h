// The device's resources on OpenGL: textures with their level surfaces, standalone surfaces
// (colour targets, depth buffers, system-memory images) and vertex and index buffers. Lockable
// resources keep a CPU copy that Lock hands out and Unlock uploads.
// Depends on: platform/d3d/device.h, platform/d3d/formats.h, platform/d3d/ref_counted.h, libepoxy.
#pragma once
#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3d/formats.h"
#include "platform/d3d/ref_counted.h"

namespace d3d {

class Device;

// Something the device created. The device keeps a list of its live children so that, when it
// is released first, it can free their GL objects while its context is still current; the
// children then live on without GL objects.
class DeviceChild {
 public:
  explicit DeviceChild(Device* device);
  virtual ~DeviceChild();
  DeviceChild(const DeviceChild&) = delete;
  DeviceChild& operator=(const DeviceChild&) = delete;
  // Frees the GL objects; called once, by the owner or by the device when it goes first.
  virtual void ReleaseGl() = 0;
  // The device, or null once it has gone.
  Device* OwnerDevice() const { return device_; }
  void Detach() { device_ = nullptr; }

 protected:
  HRESULT ReturnDevice(IDirect3DDevice8** out);
  // Deletes a GL texture or buffer of this object (while the device lives, with its context
  // current and its cached bindings of the name forgotten) and sets the name to 0.
  void DeleteGlTexture(GLuint* texture);
  void DeleteGlBuffer(GLuint* buffer);

 private:
  Device* device_;
};

class Texture;

class Surface final : public RefCounted<IDirect3DSurface8>, public DeviceChild {
 public:
  enum class Kind { Level, Image, Color, Depth };

  // Level `level` of a texture; lives and dies with it (references go to the texture).
  Surface(Device* device, Texture* container, UINT level, UINT width, UINT height);
  // A standalone surface; Create makes its GL storage (none for images).
  Surface(Device* device, Kind kind, const FormatInfo* format, UINT width, UINT height, DWORD usage, D3DPOOL pool);
  ~Surface() override;
  bool Create();
  // Gives a colour or depth surface new GL storage of another size than the one it reports (the
  // back buffer drawn onto a larger output). The contents are lost; false when GL refuses.
  bool ResizeStorage(UINT width, UINT height);

  // A level's references count on its texture.
  DWORD AddRef() override;
  DWORD Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  void ReleaseGl() override;

  Kind kind() const { return kind_; }
  const FormatInfo* format() const { return format_; }
  UINT width() const { return width_; }
  UINT height() const { return height_; }
  // GL texture and level that hold the pixels (0 for image surfaces).
  GLuint GlTexture() const;
  GLint GlLevel() const { return static_cast<GLint>(level_); }
  // True for a surface that can be a render target (the back buffer, RENDERTARGET texture levels).
  bool IsColorTarget() const;
  // System-memory pixels of an image surface, top row first.
  std::vector<uint8_t>& Pixels() { return pixels_; }

 private:
  Kind kind_;
  const FormatInfo* format_;
  UINT width_, height_;
  DWORD usage_;
  D3DPOOL pool_;
  Texture* container_ = nullptr;  // borrowed: the texture owns its level surfaces
  UINT level_ = 0;
  GLuint texture_ = 0;            // own storage of colour and depth surfaces
  UINT storageWidth_ = 0, storageHeight_ = 0;  // its size (the output's may differ from the surface's)
  std::vector<uint8_t> pixels_;   // image surfaces
  bool locked_ = false;
};

class Texture final : public RefCounted<IDirect3DTexture8>, public DeviceChild {
 public:
  Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, const FormatInfo* format, D3DPOOL pool);
  ~Texture() override;
  // Creates the GL storage (all levels, cleared to zero); false when GL refuses.
  bool Create();

  HRESULT GetDevice(IDirect3DDevice8** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  void ReleaseGl() override;
  // The whole of a lockable 32-bit level at once (see TakeTextureLevel in device.h).
  HRESULT TakeLevel(UINT level, std::vector<uint32_t>&& pixels);

  GLuint gl() const { return gl_; }
  DWORD usage() const { return usage_; }
  D3DPOOL pool() const { return pool_; }
  const FormatInfo* format() const { return format_; }

 private:
  struct Level {
    UINT width, height;
    // CPU copy of a lockable level, made at its first lock: the level's bytes in its format, held
    // in 32-bit words so that a 32-bit level built elsewhere can be taken over whole.
    std::vector<uint32_t> shadow;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(shadow.data()); }
    bool locked = false;
    RECT rect{};
    DWORD flags = 0;
    std::unique_ptr<Surface> surface;
  };
  bool Lockable() const;

  UINT width_, height_;
  DWORD usage_;
  const FormatInfo* format_;
  D3DPOOL pool_;
  GLuint gl_ = 0;
  std::vector<Level> levels_;
  uint64_t bytes_ = 0;  // texture memory taken from the device, given back when the texture goes
};

// Storage shared by vertex and index buffers: a GL buffer and its CPU copy.
class BufferStore : public DeviceChild {
 public:
  BufferStore(Device* device, UINT length);
  ~BufferStore() override;
  bool Create();
  HRESULT LockBytes(UINT offset, UINT size, BYTE** data, DWORD flags);
  HRESULT UnlockBytes();
  void ReleaseGl() override;
  GLuint gl() const { return gl_; }
  UINT length() const { return static_cast<UINT>(bytes_.size()); }
  // The CPU copy of the contents (length() bytes).
  const uint8_t* data() const { return bytes_.data(); }

 private:
  GLuint gl_ = 0;
  std::vector<uint8_t> bytes_;
  int locks_ = 0;
  UINT dirtyBegin_ = 0, dirtyEnd_ = 0;
  bool readOnly_ = true;
};

// The calls vertex and index buffers share, on their buffer store.
template <class Interface, D3DRESOURCETYPE kType>
class Buffer : public RefCounted<Interface>, public BufferStore {
 public:
  using BufferStore::BufferStore;
  HRESULT GetDevice(IDirect3DDevice8** device) override { return ReturnDevice(device); }
  D3DRESOURCETYPE GetType() override { return kType; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override { return LockBytes(offset, size, data, flags); }
  HRESULT Unlock() override { return UnlockBytes(); }
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer8, D3DRTYPE_VERTEXBUFFER> {
 public:
  VertexBuffer(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

 private:
  DWORD usage_, fvf_;
  D3DPOOL pool_;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer8, D3DRTYPE_INDEXBUFFER> {
 public:
  IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  D3DFORMAT format() const { return format_; }

 private:
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
};

// Number of levels of a full mip chain down to 1 x 1.
UINT FullMipCount(UINT width, UINT height);

}  // namespace d3d
