// The device class behind IDirect3DDevice8: recorded state, bound resources, the program cache
// and the GL objects of the back buffer. Its methods are spread over the files of this folder
// by topic (device.cpp creation and scenes, device_state.cpp the Set/Get calls,
// device_resources.cpp creation of resources, draw.cpp the draw path, program_cache.cpp
// programs and uniforms, present.cpp clears and presentation, output.cpp output scaling and
// asynchronous read-back).
// Depends on: every header of this folder, platform/window.
#pragma once
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3d/ff_key.h"
#include "platform/d3d/gl_cache.h"
#include "platform/d3d/limits.h"
#include "platform/d3d/quad_composer.h"
#include "platform/d3d/ref_counted.h"
#include "platform/d3d/resources.h"
#include "platform/d3d/state.h"
#include "platform/d3d/vertex_layout.h"
#include "platform/window/window.h"

namespace d3d {

// A vertex layout with its vertex array object (whose bindings the GL cache keeps).
struct LayoutEntry {
  VertexLayout layout;
  GLuint vao = 0;
  bool vertexProgram = false;
};

// A shader handle: a declaration, and for programmable shaders the translated program.
struct VertexShader {
  LayoutEntry entry;
  bool hasFunction = false;
  std::string glsl;          // body defining VertexProgram(), for programmable shaders
  uint32_t programId = 0;    // key id of the translated program (0 = fixed function)
  uint32_t registerMask = 0; // input registers the declaration feeds
};

// Groups of uniforms; a program remembers the version of each group it last received. The world
// and view matrices, the projection and the texture matrices are groups of their own, so a draw
// after a new world matrix uploads only what the world changes.
enum UniformGroup { kGroupTransform, kGroupMaterial, kGroupLights, kGroupFog, kGroupMisc, kGroupViewport,
                    kGroupConstants, kGroupProjection, kGroupTextureMatrices, kGroupCount };

enum UniformSlot {
  kUViewport, kUWorldView, kUNormalMatrix, kUProjection, kUTween, kUTextureMatrix,
  kUMaterialDiffuse, kUMaterialAmbient, kUMaterialSpecular, kUMaterialEmissive, kUMaterialPower, kUAmbient,
  kULightDiffuse, kULightSpecular, kULightAmbient, kULightPosition, kULightDirection, kULightAttenuation, kULightSpot,
  kUFog, kUFogColor, kUTextureFactor, kUAlphaRef, kUConstants, kUniformCount
};

struct Program {
  GLuint id = 0;  // 0 when compiling failed: draws with it are skipped
  GLint location[kUniformCount];
  uint32_t versions[kGroupCount];
};

// A device lent by LendDevice, reset for these parameters, with a reference for the caller;
// null when none is lent, a show still holds it, or its buffers differ (device_reset.cpp).
IDirect3DDevice8* TakeLentDevice(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS* params);

// Compiles and links a program of its own sources (for the device's own passes); 0 when that
// fails, with the log on standard error.
GLuint LinkSources(const char* vertex, const char* fragment);

class Device final : public RefCounted<IDirect3DDevice8> {
 public:
  // Creates a device on the window; a failure code with *out untouched when it cannot.
  static HRESULT Create(window::Window* window, const D3DDEVICE_CREATION_PARAMETERS& creation,
                        D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** out);
  ~Device() override;

  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
  void SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL ShowCursor(BOOL show) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT GetFrontBuffer(IDirect3DSurface8* destination) override;

  UINT GetAvailableTextureMem() override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                    IDirect3DSurface8** surface) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;

  HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** depthStencil) override;

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;

  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) override;
  HRESULT GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertexIndex) override;
  HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) override;
  HRESULT SetVertexShader(DWORD handle) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT DeleteVertexShader(DWORD handle) override;
  HRESULT SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) override;
  HRESULT GetVertexShaderConstant(DWORD reg, void* data, DWORD count) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT startIndex,
                               UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) override;

  HRESULT PrepareProgram() override;
  const DeviceCounters& Counters() const override { return counters_; }
  bool ReadPresentedFrame(uint32_t* pixels, UINT width, UINT height) override;
  HRESULT SetOutputSize(UINT width, UINT height, UINT samples) override;
  void GetOutputSize(UINT* width, UINT* height) override;
  float PixelScale() override;
  HRESULT DrawLayeredQuadsUP(UINT count, const void* data, UINT stride) override;
  HRESULT QueueFrameRead() override;
  HRESULT TakeFrameRead(uint32_t* pixels, UINT width, UINT height) override;

  // Back to the state of a fresh device made with these parameters (device_reset.cpp): every
  // state at its default, nothing bound, no shader handles, counters at zero, nothing presented.
  // D3DERR_INVALIDCALL, changing nothing, when they ask for other buffers than this device has.
  HRESULT ResetToFresh(const D3DDEVICE_CREATION_PARAMETERS& creation, D3DPRESENT_PARAMETERS* params);

  // Child registry (see DeviceChild).
  void Register(DeviceChild* child) { children_.insert(child); }
  void Unregister(DeviceChild* child) { children_.erase(child); }
  // Makes the device's context current (resources call it before touching GL).
  void MakeCurrent();
  // Binds what the device keeps bound on its context for good (its framebuffer, the blend
  // matrices' uniform buffer, its samplers) and forgets the GL state it had applied: when it is
  // made, and when it is handed out again after another device may have drawn on the context.
  void TakeContext();
  // Drops cached bindings of a GL buffer or texture about to be deleted (names are reused).
  void ForgetBuffer(GLuint buffer);
  void ForgetTexture(GLuint texture);
  // Texture memory (see GetAvailableTextureMem): a new texture's bytes are taken when its
  // storage is made, false (nothing taken) when they would pass the bound; given back when it goes.
  bool TakeTextureBytes(uint64_t bytes);
  void GiveTextureBytes(uint64_t bytes) { textureBytes_ -= bytes; }
  // Texture storage kept for the next show of a lent device (see LendDevice): every show makes
  // the same large targets, and new storage costs the driver a zero fill of fresh memory each
  // time. TakeStorage gives a kept texture of exactly this format, size and level count, cleared
  // to zero as new storage is, or 0 when none is kept; KeepStorage takes a texture about to be
  // deleted and says whether it kept it (large ones only, the last few).
  GLuint TakeStorage(const FormatInfo* format, UINT width, UINT height, UINT levels);
  bool KeepStorage(GLuint texture, const FormatInfo* format, UINT width, UINT height, UINT levels);
  void StartKeepingStorage() { keepsStorage_ = true; }

 private:
  Device() = default;
  HRESULT Initialise(window::Window* window, const D3DDEVICE_CREATION_PARAMETERS& creation,
                     D3DPRESENT_PARAMETERS* params);

  // Draw path (draw.cpp).
  // Rebuilds the pipeline key when a key state changed and takes its program from the cache;
  // false when there is no vertex format or the program failed to build. The draw path and
  // PrepareProgram both go through it.
  bool UpdateProgram();
  // Brings program, uniforms and dirty GL state up to date; false when the draw must be skipped.
  bool PrepareDraw(LayoutEntry** entry);
  // Depth, blending, culling, fill mode and write masks from the render states.
  void ApplyRaster();
  // Viewport, depth range and the scissor that keeps draws inside the viewport.
  void ApplyViewport();
  // Binds the stage textures to their units.
  void ApplyTextures();
  // Brings a stage's sampler object in line with its texture-stage states.
  void ApplySampler(DWORD stage);
  // True when every element of vertices first .. first + count - 1 lies inside its stream.
  bool StreamsHold(const VertexLayout& layout, UINT first, UINT count) const;
  // True when every vertex the indices first .. first + count - 1 select lies inside its stream.
  bool IndexedStreamsHold(const VertexLayout& layout, UINT first, UINT count) const;
  // Binds the streams the layout reads (or the user-pointer data as stream 0) to its vertex
  // array; false when a stream it reads is unset.
  bool BindStreams(const LayoutEntry* entry, GLuint upBuffer, GLintptr upOffset, UINT upStride);
  // The layout of an FVF code, made once; null for a code without a position.
  LayoutEntry* FvfLayout(DWORD fvf);
  // Creates the vertex array object with the layout's attribute formats.
  void InitLayoutVao(LayoutEntry* entry);
  // Every draw call ends here: checks, state, one GL draw, counters.
  HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, bool indexed, UINT first, GLuint upBuffer, GLintptr upOffset,
               UINT upStride);

  // Programs and uniforms (program_cache.cpp).
  // The program of a key, linked on first use from its compiled stages (id 0 if that failed).
  Program* FindProgram(const FFKey& key);
  // The compiled shader of a stage key, generated and compiled on first use (0 if that failed).
  GLuint FindStage(GLenum type, const FFKey& stageKey);
  // Sends the program the uniform groups that changed since it last received them.
  void UploadUniforms(Program* program);
  void UpdateDerivedTransforms();
  void UpdateDerivedLights();
  // World matrices times view for vertex blending, into the shared uniform buffer.
  void UploadBlendMatrices();

  // Attaches the current render target and depth buffer to the drawing framebuffer (present.cpp).
  void AttachTargets();

  // Output scaling and read-back (output.cpp).
  // A rectangle of the current render target (its pixels) in the GL pixels it is drawn to.
  struct GlRect {
    GLint x, y;
    GLsizei width, height;
  };
  GlRect TargetRect(LONG x1, LONG y1, LONG x2, LONG y2) const;
  // Copies (or, drawn with samples, filters) the back buffer into the kept frame.
  void KeepPresentedFrame();
  // Frees the GL objects of output scaling and read-back.
  void ReleaseOutput();
  // Frees the read-back buffers and forgets queued read-backs.
  void DropFrameReads();
  // Layered quads (layered_quads.cpp).
  // True when the states, the target and every quad let the lean path draw the quads.
  bool LayeredPassFits(const void* data, UINT count, UINT stride) const;
  // True when no quad shrinks the texture, so a sampler without mip levels reads what the
  // stage's sampler reads.
  bool PlainSamplingFits(const void* data, UINT count) const;
  // Makes the programs, vertex array, framebuffer and sampler of the lean path once; false when
  // a program failed to build.
  bool MakeLayeredObjects();
  void ReleaseLayered();
  // On a device that rasterizes on the CPU, composes magnified quads over a 32-bit target with the
  // device's own code (quad_composer.h) instead of drawing them; false when the target or the
  // texture is of another kind, and the quads are to be drawn.
  bool ComposeLayered(const void* data, UINT count);
  // Marks a uniform group changed.
  void Touch(UniformGroup group) { ++versions_[group]; }

  window::Window* window_ = nullptr;
  D3DDEVICE_CREATION_PARAMETERS creation_{};
  D3DPRESENT_PARAMETERS params_{};
  D3DDISPLAYMODE mode_{};
  DeviceCounters counters_;
  bool inScene_ = false;
  bool presented_ = false;
  bool cursorVisible_ = true;
  // What the context allows, asked once at creation. Without robust buffer access indexed draws
  // are checked against the streams on the CPU.
  DeviceLimits limits_;

  DeviceState state_;
  Ref<Surface> backBuffer_, autoDepth_, renderTarget_, depthStencil_;
  Ref<Texture> textures_[D3D_MAX_TEXTURE_STAGES];
  uint32_t texturedStages_ = 0;
  struct Stream {
    Ref<VertexBuffer> buffer;
    UINT stride = 0;
  } streams_[kMaxStreams];
  Ref<IndexBuffer> indices_;
  UINT baseVertex_ = 0;

  DWORD vertexShader_ = 0;         // FVF code or shader handle as set
  LayoutEntry* layout_ = nullptr;  // layout of the current FVF or shader
  VertexShader* shader_ = nullptr; // current shader handle, or null for an FVF
  std::unordered_map<DWORD, std::unique_ptr<LayoutEntry>> fvfLayouts_;
  std::vector<std::unique_ptr<VertexShader>> shaders_;  // handle = (slot + 1) * 2 + 1

  // Dirty state, applied by the next draw.
  enum : uint32_t { kDirtyKey = 1, kDirtyRaster = 2, kDirtyViewport = 4, kDirtyTextures = 8 };
  uint32_t dirty_ = ~0u;
  uint32_t samplerDirty_ = 0xFF;
  uint32_t versions_[kGroupCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  FFKey key_;
  Program* program_ = nullptr;
  std::unordered_map<FFKey, std::unique_ptr<Program>, FFKeyHash> programs_;
  // Compiled shaders by stage key: programs that share a stage share its compile.
  std::unordered_map<FFKey, GLuint, FFKeyHash> vertexStages_, fragmentStages_;

  // Values derived from the state, recomputed when their group's version moves.
  uint32_t derivedTransformVersion_ = 0, derivedLightsVersion_ = 0, blendUploadVersion_ = 0;
  float worldView_[16], normalMatrix_[9];
  float lightDiffuse_[8][4], lightSpecular_[8][4], lightAmbient_[8][4], lightPosition_[8][4], lightDirection_[8][4],
      lightAttenuation_[8][4], lightSpot_[8][4];
  float blendMatrices_[kMaxWorldMatrices][16];

  // Output scaling: the back buffer's pixel (x, y) covers drawn pixels from outputX_ + x * scale,
  // outputY_ + y * scale, scale = outputScale_ (samples included); the kept frame is
  // frontWidth_ x frontHeight_.
  float outputScale_ = 1.0f;
  GLint outputX_ = 0, outputY_ = 0;
  UINT samples_ = 1;
  UINT frontWidth_ = 0, frontHeight_ = 0;
  GLuint filterProgram_ = 0, filterVao_ = 0;
  struct FrameRead {
    GLuint buffer = 0;
    GLsync fence = nullptr;
  } frameReads_[kFrameReadSlots];
  int frameReadFirst_ = 0, frameReadCount_ = 0;

  // The lean path of layered quads: its programs (through the stage's sampler, through the
  // sampler without mip levels), an empty vertex array, a framebuffer for the colour target
  // alone and that sampler.
  GLuint layeredPrograms_[2] = {0, 0};
  GLuint layeredVao_ = 0, layeredFbo_ = 0, layeredSampler_ = 0;
  bool layeredFailed_ = false;
  // The composed quads in window pixels, their target rectangle and texture level as read from
  // GL, kept between frames.
  std::vector<ComposedQuad> composedQuads_;
  std::vector<uint32_t> composedTarget_, composedTexels_;

  GlCache gl_;
  GLuint fbo_ = 0, frontTexture_ = 0, frontFbo_ = 0, blendUbo_ = 0, streamBuffer_ = 0;
  GLsizeiptr streamSize_ = 0, streamCursor_ = 0;
  std::unordered_set<DeviceChild*> children_;
  uint64_t textureBytes_ = 0;  // every level of every live texture
  struct KeptStorage {
    const FormatInfo* format;
    UINT width, height, levels;
    GLuint texture;
  };
  std::vector<KeptStorage> keptStorage_;  // oldest first
  bool keepsStorage_ = false;
};

}  // namespace d3d
