// The draw path: a draw rebuilds the pipeline key only when a key state changed, takes the
// program of that key from the cache, brings the program's uniforms up to date, applies the
// dirty GL state through the cache, binds the streams and draws. Nothing is allocated once warm.
// Depends on: platform/d3d/device_impl.h, platform/d3d/ff_shader.h, platform/os/messages.h (the quit
// signal).
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3d/device_impl.h"
#include "platform/d3d/ff_shader.h"
#include "platform/os/messages.h"

namespace d3d {

namespace {

GLenum CompareFunc(DWORD func) {
  if (func < D3DCMP_NEVER || func > D3DCMP_ALWAYS) return GL_ALWAYS;
  return GL_NEVER + (func - D3DCMP_NEVER);
}

GLenum BlendFactor(DWORD blend, bool source) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case 12: return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;  // BOTHSRCALPHA
    case 13: return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;  // BOTHINVSRCALPHA
    default: return source ? GL_ONE : GL_ZERO;
  }
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLint AddressMode(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
  }
}

// GL primitive and vertex count of a primitive type; false for an unknown type.
bool Primitive(D3DPRIMITIVETYPE type, UINT count, GLenum* mode, GLsizei* vertices) {
  switch (type) {
    case D3DPT_POINTLIST: *mode = GL_POINTS, *vertices = static_cast<GLsizei>(count); return true;
    case D3DPT_LINELIST: *mode = GL_LINES, *vertices = static_cast<GLsizei>(count * 2); return true;
    case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP, *vertices = static_cast<GLsizei>(count + 1); return true;
    case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES, *vertices = static_cast<GLsizei>(count * 3); return true;
    case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP, *vertices = static_cast<GLsizei>(count + 2); return true;
    case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN, *vertices = static_cast<GLsizei>(count + 2); return true;
    default: return false;
  }
}

}  // namespace

// Which GL winding the device's clockwise-on-screen triangles have under the upper-left origin.
constexpr GLenum kScreenClockwise = GL_CW;
// The largest Z bias: the state takes 0 to 16.
constexpr DWORD kMaxZBias = 16;

LayoutEntry* Device::FvfLayout(DWORD fvf) {
  auto it = fvfLayouts_.find(fvf);
  if (it != fvfLayouts_.end()) return it->second.get();
  auto entry = std::make_unique<LayoutEntry>();
  if (!LayoutFromFvf(fvf, &entry->layout)) return nullptr;
  MakeCurrent();
  InitLayoutVao(entry.get());
  LayoutEntry* raw = entry.get();
  fvfLayouts_.emplace(fvf, std::move(entry));
  return raw;
}

void Device::ForgetBuffer(GLuint buffer) { gl_.ForgetBuffer(buffer); }

void Device::ForgetTexture(GLuint texture) { gl_.ForgetTexture(texture); }

void Device::InitLayoutVao(LayoutEntry* entry) {
  std::vector<VertexAttrib> attribs;
  for (const VertexElement& e : entry->layout.elements) {
    int loc = InputLocation(e.reg, entry->vertexProgram);
    if (loc < 0) continue;
    VertexAttrib a{static_cast<GLuint>(loc), TypeComponents(e.type), GL_FLOAT, GL_FALSE, e.offset, e.stream};
    switch (e.type) {
      case D3DVSDT_D3DCOLOR: a.size = GL_BGRA, a.type = GL_UNSIGNED_BYTE, a.normalized = GL_TRUE; break;
      case D3DVSDT_UBYTE4: a.size = 4, a.type = GL_UNSIGNED_BYTE; break;
      case D3DVSDT_SHORT2: a.size = 2, a.type = GL_SHORT; break;
      case D3DVSDT_SHORT4: a.size = 4, a.type = GL_SHORT; break;
      default: break;
    }
    attribs.push_back(a);
  }
  entry->vao = gl_.CreateVertexArray(attribs.data(), attribs.size());
}

void Device::ApplyRaster() {
  const DWORD* rs = state_.renderStates;
  bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_;
  gl_.Depth(depth, CompareFunc(rs[D3DRS_ZFUNC]), rs[D3DRS_ZWRITEENABLE] != FALSE);
  gl_.Blend(rs[D3DRS_ALPHABLENDENABLE] != FALSE, BlendFactor(rs[D3DRS_SRCBLEND], true),
            BlendFactor(rs[D3DRS_DESTBLEND], false), BlendEquation(rs[D3DRS_BLENDOP]));
  // CCW (the default) culls triangles that run counter-clockwise on screen: clockwise is front.
  DWORD cull = rs[D3DRS_CULLMODE];
  GLenum counterClockwise = kScreenClockwise == GL_CW ? GL_CCW : GL_CW;
  gl_.Cull(cull == D3DCULL_CW || cull == D3DCULL_CCW, cull == D3DCULL_CCW ? kScreenClockwise : counterClockwise);
  DWORD fill = rs[D3DRS_FILLMODE];
  gl_.PolygonMode(fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  // Z bias 0..16 (larger values count as 16): each step brings polygons one resolvable depth step
  // nearer, so a coplanar polygon with the higher bias stays in front.
  gl_.DepthOffset(-static_cast<float>(std::min<DWORD>(rs[D3DRS_ZBIAS], kMaxZBias)));
  // A target without alpha keeps reading alpha 1 (for DESTALPHA blends): draws never write it.
  DWORD mask = rs[D3DRS_COLORWRITEENABLE];
  if (FormatHasNoAlpha(renderTarget_->format()->format)) mask &= ~8u;
  gl_.ColorMask(mask);
  dirty_ &= ~kDirtyRaster;
}

void Device::ApplyViewport() {
  const D3DVIEWPORT8& vp = state_.viewport;
  const GlRect r = TargetRect(static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
                              static_cast<LONG>(vp.Y + vp.Height));
  gl_.Viewport(r.x, r.y, r.width, r.height);
  gl_.DepthRange(vp.MinZ, vp.MaxZ);
  // Nothing a draw does reaches outside the viewport.
  gl_.Scissor(true, r.x, r.y, r.width, r.height);
  dirty_ &= ~kDirtyViewport;
}

void Device::ApplyTextures() {
  for (int i = 0; i < static_cast<int>(D3D_MAX_TEXTURE_STAGES); ++i)
    gl_.BindTexture(i, textures_[i] ? textures_[i]->gl() : 0);
  dirty_ &= ~kDirtyTextures;
}

void Device::ApplySampler(DWORD stage) {
  const DWORD* t = state_.stageStates[stage];
  SamplerParams p;
  p.wrapS = AddressMode(t[D3DTSS_ADDRESSU]);
  p.wrapT = AddressMode(t[D3DTSS_ADDRESSV]);
  p.wrapR = AddressMode(t[D3DTSS_ADDRESSW]);
  DWORD mag = t[D3DTSS_MAGFILTER], min = t[D3DTSS_MINFILTER], mip = t[D3DTSS_MIPFILTER];
  bool magNearest = mag == D3DTEXF_NONE || mag == D3DTEXF_POINT;
  bool minNearest = min == D3DTEXF_NONE || min == D3DTEXF_POINT;
  p.magFilter = magNearest ? GL_NEAREST : GL_LINEAR;
  if (mip == D3DTEXF_NONE) p.minFilter = minNearest ? GL_NEAREST : GL_LINEAR;
  else if (mip == D3DTEXF_POINT) p.minFilter = minNearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
  else p.minFilter = minNearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;  // LINEAR, and ANISOTROPIC read as it
  if (limits_.maxAnisotropy > 1.0f) {
    p.anisotropy = 1.0f;
    if (min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC)
      p.anisotropy = std::clamp(static_cast<float>(t[D3DTSS_MAXANISOTROPY]), 1.0f, limits_.maxAnisotropy);
  }
  p.lodBias = BitsFloat(t[D3DTSS_MIPMAPLODBIAS]);
  p.minLod = static_cast<float>(t[D3DTSS_MAXMIPLEVEL]);
  p.borderColor = t[D3DTSS_BORDERCOLOR];
  gl_.SetSampler(static_cast<int>(stage), p);
  samplerDirty_ &= ~(1u << stage);
}

bool Device::UpdateProgram() {
  if (!layout_) return false;
  if (dirty_ & kDirtyKey) {
    key_ = BuildKey(state_, layout_->layout, texturedStages_, shader_ ? shader_->programId : 0);
    program_ = FindProgram(key_);
    dirty_ &= ~kDirtyKey;
  }
  return program_ && program_->id;
}

HRESULT Device::PrepareProgram() {
  MakeCurrent();
  return UpdateProgram() ? S_OK : E_FAIL;
}

bool Device::PrepareDraw(LayoutEntry** entry) {
  if (!UpdateProgram()) return false;
  gl_.UseProgram(program_->id);
  if (key_.blend == static_cast<uint32_t>(BlendKind::Weights)) UploadBlendMatrices();
  UploadUniforms(program_);
  if (dirty_ & kDirtyRaster) ApplyRaster();
  if (dirty_ & kDirtyViewport) ApplyViewport();
  if (dirty_ & kDirtyTextures) ApplyTextures();
  for (DWORD s = 0; samplerDirty_ && s < D3D_MAX_TEXTURE_STAGES; ++s)
    if (samplerDirty_ & (1u << s)) ApplySampler(s);
  gl_.BindVertexArray(layout_->vao);
  *entry = layout_;
  return true;
}

bool Device::BindStreams(const LayoutEntry* entry, GLuint upBuffer, GLintptr upOffset, UINT upStride) {
  uint32_t mask = entry->layout.streamMask;
  for (int s = 0; mask; ++s, mask >>= 1) {
    if (!(mask & 1)) continue;
    GLuint buffer;
    GLintptr offset = 0;
    GLsizei stride;
    if (upBuffer) {
      if (s != 0) return false;  // user-pointer draws have stream 0 only
      buffer = upBuffer, offset = upOffset, stride = static_cast<GLsizei>(upStride);
    } else {
      if (!streams_[s].buffer || !streams_[s].buffer->gl()) return false;
      buffer = streams_[s].buffer->gl(), stride = static_cast<GLsizei>(streams_[s].stride);
    }
    gl_.VertexBuffer(s, buffer, offset, stride);
  }
  return true;
}

bool Device::StreamsHold(const VertexLayout& layout, UINT first, UINT count) const {
  for (const VertexElement& e : layout.elements) {
    const Stream& s = streams_[e.stream];
    if (!s.buffer) return false;
    uint64_t end = (static_cast<uint64_t>(first) + count - 1) * s.stride + e.offset + TypeSize(e.type);
    if (end > s.buffer->length()) return false;
  }
  return true;
}

bool Device::IndexedStreamsHold(const VertexLayout& layout, UINT first, UINT count) const {
  const uint8_t* bytes = indices_->data();
  const bool wide = indices_->format() == D3DFMT_INDEX32;
  uint32_t highest = 0;
  for (UINT i = first; i < first + count; ++i) {
    uint32_t index;
    if (wide) std::memcpy(&index, bytes + static_cast<size_t>(i) * 4, 4);
    else index = static_cast<uint32_t>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
    highest = std::max(highest, index);
  }
  const uint64_t last = static_cast<uint64_t>(highest) + baseVertex_;
  return last < 0xFFFFFFFFu && StreamsHold(layout, static_cast<UINT>(last), 1);
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, bool indexed, UINT first, GLuint upBuffer,
                     GLintptr upOffset, UINT upStride) {
  GLenum mode;
  GLsizei vertices;
  if (!Primitive(type, primitiveCount, &mode, &vertices)) return D3DERR_INVALIDCALL;
  // Once SIGINT or SIGTERM has asked the program to end, nothing more is drawn: a frame whose
  // loops would draw for minutes then runs to its end at once and the main loop takes the quit.
  if (primitiveCount == 0 || os::QuitSignalled()) return D3D_OK;
  // Vertices past the end of a stream are refused rather than read. Indexed draws are checked
  // by their index range; their vertex fetches stay inside the context's robust buffer access,
  // or, where the context has none, the indices are checked against the streams here.
  if (!indexed && !upBuffer && layout_ && !StreamsHold(layout_->layout, first, static_cast<UINT>(vertices)))
    return D3DERR_INVALIDCALL;
  LayoutEntry* entry = nullptr;
  if (!PrepareDraw(&entry)) return D3D_OK;  // a program that failed to build draws nothing
  if (!BindStreams(entry, upBuffer, upOffset, upStride)) return D3DERR_INVALIDCALL;
  if (indexed) {
    if (!indices_ || !indices_->gl()) return D3DERR_INVALIDCALL;
    bool wide = indices_->format() == D3DFMT_INDEX32;
    UINT size = wide ? 4 : 2;
    if ((static_cast<uint64_t>(first) + static_cast<uint64_t>(vertices)) * size > indices_->length())
      return D3DERR_INVALIDCALL;
    if (!limits_.robustAccess && !IndexedStreamsHold(entry->layout, first, static_cast<UINT>(vertices)))
      return D3DERR_INVALIDCALL;
    gl_.ElementBuffer(indices_->gl());
    glDrawElementsBaseVertex(mode, vertices, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * size),
                             static_cast<GLint>(baseVertex_));
  } else {
    glDrawArrays(mode, static_cast<GLint>(first), vertices);
  }
  ++counters_.drawCalls;
  counters_.primitives += primitiveCount;
  return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  return Draw(type, primitiveCount, false, startVertex, 0, 0, 0);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT startIndex, UINT primitiveCount) {
  return Draw(type, primitiveCount, true, startIndex, 0, 0, 0);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data, UINT stride) {
  GLenum mode;
  GLsizei vertices;
  if (!data || stride == 0 || !Primitive(type, primitiveCount, &mode, &vertices)) return D3DERR_INVALIDCALL;
  if (os::QuitSignalled()) return D3D_OK;  // nothing is drawn once the program is asked to end
  GLsizeiptr bytes = static_cast<GLsizeiptr>(vertices) * stride;
  // The vertices go to the stream buffer; a full buffer is orphaned, so no draw in flight waits.
  if (bytes > streamSize_) {
    streamSize_ = bytes * 2;
    glNamedBufferData(streamBuffer_, streamSize_, nullptr, GL_STREAM_DRAW);
    streamCursor_ = 0;
  } else if (streamCursor_ + bytes > streamSize_) {
    glNamedBufferData(streamBuffer_, streamSize_, nullptr, GL_STREAM_DRAW);
    streamCursor_ = 0;
  }
  GLintptr offset = streamCursor_;
  void* p = glMapNamedBufferRange(streamBuffer_, offset, bytes,
                                  GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (!p) return D3DERR_INVALIDCALL;
  std::memcpy(p, data, static_cast<size_t>(bytes));
  glUnmapNamedBuffer(streamBuffer_);
  streamCursor_ += (bytes + 63) & ~GLsizeiptr{63};
  HRESULT hr = Draw(type, primitiveCount, false, 0, streamBuffer_, offset, stride);
  // After a user-pointer draw stream 0 is unset.
  streams_[0].buffer.reset();
  streams_[0].stride = 0;
  return hr;
}

}  // namespace d3d
