// The Set and Get calls: each Set records the value exactly as given, marks what it changes
// dirty (the pipeline key, a uniform group, GL raster state, samplers, bindings) and returns;
// the next draw applies it. Get returns what was set.
// Depends on: platform/d3d/device_impl.h, platform/d3d/vs_program.h.
#include <cstring>

#include "platform/d3d/device_impl.h"
#include "platform/d3d/vs_program.h"

namespace d3d {

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
  D3DMATRIX* slot = state_.Transform(type);
  if (!slot || !matrix) return D3DERR_INVALIDCALL;
  *slot = *matrix;
  if (type >= 256 && type - 256u > state_.highestWorldSet) state_.highestWorldSet = type - 256u;
  if (type == D3DTS_PROJECTION) Touch(kGroupProjection);
  else if (type >= D3DTS_TEXTURE0 && type < D3DTS_TEXTURE0 + 8) Touch(kGroupTextureMatrices);
  else Touch(kGroupTransform);                  // the world and view matrices
  if (type == D3DTS_VIEW) Touch(kGroupLights);  // lights are transformed by the view at draw time
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
  D3DMATRIX* slot = state_.Transform(type);
  if (!slot || !matrix) return D3DERR_INVALIDCALL;
  *matrix = *slot;
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
  D3DMATRIX* slot = state_.Transform(type);
  if (!slot || !matrix) return D3DERR_INVALIDCALL;
  D3DMATRIX product = Multiply(*matrix, *slot);
  return SetTransform(type, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
  if (!viewport || !renderTarget_) return D3DERR_INVALIDCALL;
  UINT w = renderTarget_->width(), h = renderTarget_->height();
  if (viewport->Width == 0 || viewport->Height == 0 || viewport->X >= w || viewport->Y >= h ||
      viewport->Width > w - viewport->X || viewport->Height > h - viewport->Y)
    return D3DERR_INVALIDCALL;
  state_.viewport = *viewport;
  dirty_ |= kDirtyViewport;
  Touch(kGroupViewport);
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = state_.viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
  if (!material) return D3DERR_INVALIDCALL;
  state_.material = *material;
  Touch(kGroupMaterial);
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = state_.material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
  if (!light || index >= kMaxLightIndex) return D3DERR_INVALIDCALL;
  if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  if (index >= state_.lights.size()) state_.lights.resize(index + 1);
  LightSlot& slot = state_.lights[index];
  bool typeChanged = slot.enabled && slot.light.Type != light->Type;
  slot.light = *light;
  slot.exists = true;
  Touch(kGroupLights);
  if (typeChanged) dirty_ |= kDirtyKey;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
  if (!light || index >= state_.lights.size() || !state_.lights[index].exists) return D3DERR_INVALIDCALL;
  *light = state_.lights[index].light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  if (index >= kMaxLightIndex) return D3DERR_INVALIDCALL;
  if (index >= state_.lights.size()) state_.lights.resize(index + 1);
  LightSlot& slot = state_.lights[index];
  if (!slot.exists) {
    // Enabling a light never set creates the default one: white directional along +z.
    slot.light = D3DLIGHT8{};
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = D3DCOLORVALUE{1.0f, 1.0f, 1.0f, 0.0f};
    slot.light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    slot.exists = true;
  }
  bool on = enable != FALSE;
  if (slot.enabled != on) {
    slot.enabled = on;
    dirty_ |= kDirtyKey;
    Touch(kGroupLights);
  }
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable || index >= state_.lights.size() || !state_.lights[index].exists) return D3DERR_INVALIDCALL;
  *enable = state_.lights[index].enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= D3D_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
  if (state_.renderStates[state] == value) return D3D_OK;
  state_.renderStates[state] = value;
  if (RenderStateInKey(state)) dirty_ |= kDirtyKey;
  switch (state) {
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY: Touch(kGroupFog); break;
    case D3DRS_AMBIENT:  // changes far less often than the material, so it is not in its group
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_ALPHAREF:
    case D3DRS_TWEENFACTOR: Touch(kGroupMisc); break;
    default: dirty_ |= kDirtyRaster; break;
  }
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= D3D_RENDERSTATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = state_.renderStates[state];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (stage >= D3D_MAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
  Texture* t = nullptr;
  if (texture) {
    t = dynamic_cast<Texture*>(texture);
    if (!t) return D3DERR_INVALIDCALL;
    t->AddRef();
  }
  textures_[stage].reset(t);
  uint32_t mask = texturedStages_ & ~(1u << stage);
  if (t) mask |= 1u << stage;
  if (mask != texturedStages_) dirty_ |= kDirtyKey;
  texturedStages_ = mask;
  dirty_ |= kDirtyTextures;
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (stage >= D3D_MAX_TEXTURE_STAGES || !texture) return D3DERR_INVALIDCALL;
  Texture* t = textures_[stage].get();
  if (t) t->AddRef();
  *texture = t;
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_TEXTURESTAGESTATE_COUNT) return D3DERR_INVALIDCALL;
  if (state_.stageStates[stage][type] == value) return D3D_OK;
  state_.stageStates[stage][type] = value;
  if (StageStateInKey(type)) dirty_ |= kDirtyKey;
  else samplerDirty_ |= 1u << stage;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_TEXTURESTAGESTATE_COUNT || !value) return D3DERR_INVALIDCALL;
  *value = state_.stageStates[stage][type];
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (stream >= kMaxStreams) return D3DERR_INVALIDCALL;
  VertexBuffer* b = nullptr;
  if (buffer) {
    b = dynamic_cast<VertexBuffer*>(buffer);
    if (!b) return D3DERR_INVALIDCALL;
    b->AddRef();
  }
  streams_[stream].buffer.reset(b);
  streams_[stream].stride = stride;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  if (stream >= kMaxStreams || !buffer || !stride) return D3DERR_INVALIDCALL;
  VertexBuffer* b = streams_[stream].buffer.get();
  if (b) b->AddRef();
  *buffer = b;
  *stride = streams_[stream].stride;
  return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* indices, UINT baseVertexIndex) {
  IndexBuffer* b = nullptr;
  if (indices) {
    b = dynamic_cast<IndexBuffer*>(indices);
    if (!b) return D3DERR_INVALIDCALL;
    b->AddRef();
  }
  indices_.reset(b);
  baseVertex_ = baseVertexIndex;
  return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer8** indices, UINT* baseVertexIndex) {
  if (!indices || !baseVertexIndex) return D3DERR_INVALIDCALL;
  IndexBuffer* b = indices_.get();
  if (b) b->AddRef();
  *indices = b;
  *baseVertexIndex = baseVertex_;
  return D3D_OK;
}

namespace {

constexpr size_t kMaxTokens = 4096;  // longest declaration or program accepted

// Slot of a shader handle, or -1 for an FVF code.
int HandleSlot(DWORD handle) { return (handle & 1) ? static_cast<int>(handle >> 1) - 1 : -1; }

}  // namespace

HRESULT Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) {
  if (!declaration || !handle) return D3DERR_INVALIDCALL;
  auto shader = std::make_unique<VertexShader>();
  if (!LayoutFromDeclaration(declaration, kMaxTokens, &shader->entry.layout)) return D3DERR_INVALIDCALL;
  for (const VertexElement& e : shader->entry.layout.elements)
    if (e.reg < 16) shader->registerMask |= 1u << e.reg;
  if (function) {
    const size_t count = VertexProgramLength(function, kMaxTokens);
    if (count == 0) return D3DERR_INVALIDCALL;
    std::string error;
    if (!TranslateVertexProgram(function, count, &shader->glsl, &error)) {
      std::fprintf(stderr, "vertex program: %s\n", error.c_str());
      return D3DERR_INVALIDCALL;
    }
    shader->hasFunction = true;
    shader->entry.vertexProgram = true;
  }
  MakeCurrent();
  InitLayoutVao(&shader->entry);
  // Reuse a free slot, so handles stay small.
  size_t slot = 0;
  while (slot < shaders_.size() && shaders_[slot]) ++slot;
  if (slot == shaders_.size()) shaders_.emplace_back();
  if (shader->hasFunction) shader->programId = static_cast<uint32_t>(slot + 1);
  shaders_[slot] = std::move(shader);
  *handle = static_cast<DWORD>((slot + 1) * 2 + 1);
  return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD handle) {
  int slot = HandleSlot(handle);
  if (slot >= 0) {
    if (static_cast<size_t>(slot) >= shaders_.size() || !shaders_[slot]) return D3DERR_INVALIDCALL;
    shader_ = shaders_[slot].get();
    layout_ = &shader_->entry;
    // Constants embedded in the declaration are loaded when the shader is set.
    const std::vector<float>& c = shader_->entry.layout.constants;
    for (size_t i = 0; i + 4 < c.size(); i += 5)
      SetVertexShaderConstant(static_cast<DWORD>(c[i]), &c[i + 1], 1);
  } else {
    LayoutEntry* entry = FvfLayout(handle);
    if (!entry) return D3DERR_INVALIDCALL;
    shader_ = nullptr;
    layout_ = entry;
  }
  vertexShader_ = handle;
  dirty_ |= kDirtyKey;
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = vertexShader_;
  return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD handle) {
  int slot = HandleSlot(handle);
  if (slot < 0 || static_cast<size_t>(slot) >= shaders_.size() || !shaders_[slot]) return D3DERR_INVALIDCALL;
  MakeCurrent();
  if (shader_ == shaders_[slot].get()) {
    SetVertexShader(D3DFVF_XYZ);
  }
  // Programs compiled for the shader go with it; its id may be reused by a later shader.
  uint32_t id = shaders_[slot]->programId;
  if (id != 0) {
    // Erases the entries of a cache keyed by a key with this vertex program, freeing each.
    auto drop = [id](auto& cache, auto free) {
      for (auto it = cache.begin(); it != cache.end();) {
        if (it->first.vertexProgram == id) free(it->second), it = cache.erase(it);
        else ++it;
      }
    };
    drop(programs_, [this](std::unique_ptr<Program>& p) {
      if (program_ == p.get()) program_ = nullptr;
      glDeleteProgram(p->id);
    });
    drop(vertexStages_, [](GLuint shader) { glDeleteShader(shader); });
    dirty_ |= kDirtyKey;
  }
  gl_.DeleteVertexArray(shaders_[slot]->entry.vao);
  shaders_[slot].reset();
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
  if (!data || reg >= kVertexShaderConstants || count > kVertexShaderConstants - reg) return D3DERR_INVALIDCALL;
  std::memcpy(state_.constants[reg], data, count * 4 * sizeof(float));
  Touch(kGroupConstants);
  return D3D_OK;
}

HRESULT Device::GetVertexShaderConstant(DWORD reg, void* data, DWORD count) {
  if (!data || reg >= kVertexShaderConstants || count > kVertexShaderConstants - reg) return D3DERR_INVALIDCALL;
  std::memcpy(data, state_.constants[reg], count * 4 * sizeof(float));
  return D3D_OK;
}

}  // namespace d3d
