// The device: a Direct3D-8-like state machine and its resources (textures, surfaces, vertex and
// index buffers, vertex shaders), executed on OpenGL 4.5 core. This header is all the system sees;
// the OpenGL implementation lives in the other files of this folder.
// Depends on: platform/d3d/types.h (the implementation also on platform/window and libepoxy).
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/d3d/types.h"

// Reference-counted base of every device object. A new object has one reference; Release frees
// it when the count reaches zero. The device holds its own references to what is bound to it
// (textures, streams, indices, render targets), so releasing a bound object never dangles.
class IUnknown {
 public:
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDirect3DDevice8;

class IDirect3DResource8 : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual D3DRESOURCETYPE GetType() = 0;
};

// A 2D image: a texture level, an image surface, a depth buffer or the back buffer.
class IDirect3DSurface8 : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
  // Lockable: image surfaces (system memory) and levels of textures not in the default pool.
  // Pixels are top row first in the surface's format (A8R8G8B8: bytes B, G, R, A).
  virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture8 : public IDirect3DResource8 {
 public:
  virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture8 : public IDirect3DBaseTexture8 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) = 0;
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  virtual HRESULT UnlockRect(UINT level) = 0;
};

class IDirect3DVertexBuffer8 : public IDirect3DResource8 {
 public:
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer8 : public IDirect3DResource8 {
 public:
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

// Counters the device keeps for tests, benchmarks and the debug overlay.
struct DeviceCounters {
  uint64_t drawCalls = 0;
  uint64_t primitives = 0;
  uint64_t composedQuads = 0;    // layered quads the device composed itself instead of drawing
  uint64_t programCompiles = 0;  // programs built (linked) for new pipeline keys
  uint64_t stageCompiles = 0;    // vertex and fragment shaders compiled; programs share them
  uint64_t presents = 0;
  // When the first frame was presented, in nanoseconds of the steady clock (std::chrono::
  // steady_clock's count); 0 before it. Start-up measurements read it.
  uint64_t firstPresentTime = 0;
};

class IDirect3DDevice8 : public IUnknown {
 public:
  // Display and presentation.
  virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) = 0;
  virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
  virtual BOOL ShowCursor(BOOL show) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) = 0;
  virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;
  // Copies the last presented frame into an A8R8G8B8 image surface of the display mode's size.
  virtual HRESULT GetFrontBuffer(IDirect3DSurface8* destination) = 0;

  // Resources.
  // Texture memory left: DEMO_MAX_TEXTURE_BYTES less the bytes of every level of every live
  // texture. A texture that would pass it is refused with D3DERR_OUTOFVIDEOMEMORY.
  virtual UINT GetAvailableTextureMem() = 0;
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture8** texture) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** buffer) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer8** buffer) = 0;
  virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            IDirect3DSurface8** surface) = 0;
  virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;

  // Render target and depth buffer. Setting a render target resets the viewport to it.
  virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) = 0;
  virtual HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) = 0;
  virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) = 0;

  // Scenes: a BeginScene inside an open scene fails with D3DERR_INVALIDCALL and changes nothing.
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

  // States, recorded when set and applied when drawing; the Get calls return what was set.
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;

  // Geometry.
  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
  virtual HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) = 0;
  virtual HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) = 0;
  virtual HRESULT GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertexIndex) = 0;
  // A declaration token list with an optional vs.1.1 token stream; without a function the handle
  // selects fixed-function processing with that declaration.
  virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) = 0;
  // An FVF code (fixed function) or a handle from CreateVertexShader.
  virtual HRESULT SetVertexShader(DWORD handle) = 0;
  virtual HRESULT GetVertexShader(DWORD* handle) = 0;
  virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
  virtual HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) = 0;
  virtual HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                                       UINT primitiveCount) = 0;
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) = 0;

  // Beyond the original interface: what loaders, tests, capture and the overlay need.
  // Builds the program the current states and vertex format would draw with (compiling it if it
  // is new) without drawing, so a loader can move compiles to load time. E_FAIL when it cannot.
  virtual HRESULT PrepareProgram() = 0;
  virtual const DeviceCounters& Counters() const = 0;
  // The last presented frame (output size), top row first, A8R8G8B8 (B, G, R, A bytes); width*height*4 bytes
  // into pixels. Returns false when nothing has been presented yet.
  virtual bool ReadPresentedFrame(uint32_t* pixels, UINT width, UINT height) = 0;

  // Output scaling, for capture at another size. The back buffer keeps its size for everything
  // the system sees (descriptions, viewports, vertex positions, text layout), but its pixels are
  // drawn onto an output of width x height: every draw to the back buffer lands where it would,
  // scaled with the aspect kept and centred between black bars. With samples > 1 the picture is
  // drawn at samples times that size and box-filtered down when presented. Call before drawing:
  // the back buffer's contents are lost. D3DERR_NOTAVAILABLE when the drawn size passes the
  // device's limits (nothing changes then).
  virtual HRESULT SetOutputSize(UINT width, UINT height, UINT samples) = 0;
  // Size of the presented frame: the output size, or the back buffer's without one.
  virtual void GetOutputSize(UINT* width, UINT* height) = 0;
  // Drawn pixels per pixel of the current render target: the output scale (times the samples)
  // while the back buffer is the target, else 1. Text uses it to rasterise its glyphs sharp.
  virtual float PixelScale() = 0;

  // Draws count quads of pre-transformed vertices given as six vertices each (the triangles
  // top-left, top-right, bottom-left and bottom-left, top-right, bottom-right; stride bytes apart),
  // in order, each blended over the ones before: the pixels and counts of count DrawPrimitiveUP
  // triangle-list draws of two triangles each. Under the states of sprite drawing (screen
  // vertices with colour and one texture coordinate, source-alpha blending, alpha test off or
  // GREATER 0, stage 0 modulating its texture by the diffuse colour) with upright one-coloured
  // quads, the draws take a lean path that skips the work those states cannot need; otherwise
  // they are ordinary draws.
  virtual HRESULT DrawLayeredQuadsUP(UINT count, const void* data, UINT stride) = 0;

  // Asynchronous read-back: QueueFrameRead starts copying the last presented frame into a pixel
  // buffer and returns at once; TakeFrameRead waits for the oldest queued copy and copies it out
  // (output size, top row first, A8R8G8B8). At most kFrameReadSlots copies are queued at a time.
  // D3DERR_INVALIDCALL when nothing is presented or queued, every slot is in use or the size is
  // not the output's; D3DERR_OUTOFVIDEOMEMORY when the pixel buffer cannot be allocated;
  // D3DERR_NOTAVAILABLE when the copy cannot be waited for or mapped.
  static constexpr int kFrameReadSlots = 3;
  virtual HRESULT QueueFrameRead() = 0;
  virtual HRESULT TakeFrameRead(uint32_t* pixels, UINT width, UINT height) = 0;
};

class IDirect3D8 : public IUnknown {
 public:
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;
};

// Creates the object that enumerates the display and creates devices; null for a wrong SDK version.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
// Beyond the original interface: the device objects (textures, surfaces, vertex and index
// buffers) alive in the process, whatever made them; tests compare it before and after to find
// objects that nobody released.
size_t LiveDeviceObjects();

// Lends a device to every later CreateDevice whose back buffer and depth buffer match its own,
// while no one but the lender holds it: the call gets this device, reset to the state of a fresh
// one, instead of a new device (on its own context; the window passed is not used). Many shows
// played one after another in one process draw on it without making a device each. Several
// devices (of other back-buffer formats) may be lent; the lender keeps its reference to each.
// Null stops all lending.
void LendDevice(IDirect3DDevice8* device);

// Beyond the original interface: gives a whole level of a lockable 32-bit texture its pixels at
// once, for loaders that build every level in memory first. pixels holds the level's width x
// height pixels as words in its format (A8R8G8B8 and X8R8G8B8 store 0xAARRGGBB); they become the
// level's system copy without being copied, and are uploaded. D3DERR_INVALIDCALL, with pixels
// left as they were, for another kind of texture, a locked level or another pixel count.
HRESULT TakeTextureLevel(IDirect3DTexture8* texture, UINT level, std::vector<uint32_t>&& pixels);

// Owning handle for one reference of a device object: releases it when destroyed or reset.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) reset(std::exchange(other.p_, nullptr));
    return *this;
  }
  ~Ref() { reset(); }

  // Releases the held reference and adopts the given one.
  void reset(T* adopted = nullptr) {
    T* old = std::exchange(p_, adopted);
    if (old) old->Release();
  }
  // Address for creation calls that write a new reference: releases the old one first.
  T** put() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};
