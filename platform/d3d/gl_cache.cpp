// The GL state cache (see gl_cache.h).
// Depends on: libepoxy.
#include "platform/d3d/gl_cache.h"

namespace d3d {

// The constructor starts from Invalidate, so every cached value begins unknown; the sampler ids
// are still 0 at this point, so no sampler gets bound.
GlCache::GlCache() { Invalidate(); }

void GlCache::Invalidate() {
  program_ = vao_ = kUnknown;
  // With vao_ at kUnknown, the next BindVertexArray differs whatever id it gets, and it looks this
  // pointer up again.
  vertexArray_ = nullptr;
  // Each tracked array's bindings return to offset and stride -1, so the next VertexBuffer call
  // for a binding reaches GL.
  for (auto& v : vertexArrays_) v.second = VertexArray{};
  for (int i = 0; i < kUnits; ++i) {
    textures_[i] = kUnknown;
    samplers_[i].known = false;
    // Clearing known alone would not restore the unit's binding, so the sampler made by
    // CreateSamplers is bound again; before CreateSamplers the id is 0 and nothing is bound.
    if (samplers_[i].id) glBindSampler(static_cast<GLuint>(i), samplers_[i].id);
  }
  for (int i = 0; i < 4; ++i) viewport_[i] = scissor_[i] = -1;
  depthRange_[0] = depthRange_[1] = -1.0f;
  // The enable flags are ints, so -1 can stand for unknown beside 0 and 1; the setters compare
  // them with static_cast<int>(bool).
  scissorEnable_ = blendEnable_ = depthTest_ = depthWrite_ = cullEnable_ = -1;
  blendSrc_ = blendDst_ = blendEquation_ = depthFunc_ = frontFace_ = polygonMode_ = kUnknown;
  colorMask_ = kUnknown;
  depthOffsetKnown_ = false;
}

void GlCache::UseProgram(GLuint program) {
  if (program_ == program) return;
  program_ = program;
  glUseProgram(program);
}

void GlCache::BindVertexArray(GLuint vao) {
  if (vao_ == vao) return;
  vao_ = vao;
  auto it = vertexArrays_.find(vao);
  // vertexArray_ is set only for arrays that CreateVertexArray made, and VertexBuffer and
  // ElementBuffer need one of those bound. Pointers into an unordered_map survive later
  // insertions, so this one stays valid until DeleteVertexArray erases the entry.
  vertexArray_ = it != vertexArrays_.end() ? &it->second : nullptr;
  glBindVertexArray(vao);
}

GLuint GlCache::CreateVertexArray(const VertexAttrib* attribs, size_t count) {
  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  for (size_t i = 0; i < count; ++i) {
    const VertexAttrib& a = attribs[i];
    // These direct-state calls set formats on the new array without binding it, so vao_ and GL's
    // binding stay in step.
    glEnableVertexArrayAttrib(vao, a.location);
    glVertexArrayAttribFormat(vao, a.location, a.size, a.type, a.normalized, a.offset);
    glVertexArrayAttribBinding(vao, a.location, a.binding);
  }
  // A fresh record has offsets and strides of -1, so the first VertexBuffer call for each binding
  // reaches GL.
  vertexArrays_[vao] = VertexArray{};
  return vao;
}

void GlCache::DeleteVertexArray(GLuint vao) {
  if (!vao) return;
  // Here 0 is a real cached value, meaning no array is bound.
  if (vao_ == vao) vao_ = 0, vertexArray_ = nullptr;  // GL falls back to no vertex array
  vertexArrays_.erase(vao);
  glDeleteVertexArrays(1, &vao);
}

void GlCache::VertexBuffer(int binding, GLuint buffer, GLintptr offset, GLsizei stride) {
  // binding must be below kBindings (16); the record belongs to the bound array.
  VertexArray::Binding& b = vertexArray_->bindings[binding];
  if (b.buffer == buffer && b.offset == offset && b.stride == stride) return;
  b.buffer = buffer, b.offset = offset, b.stride = stride;
  glVertexArrayVertexBuffer(vao_, static_cast<GLuint>(binding), buffer, offset, stride);
}

void GlCache::ElementBuffer(GLuint buffer) {
  if (vertexArray_->elementBuffer == buffer) return;
  vertexArray_->elementBuffer = buffer;
  glVertexArrayElementBuffer(vao_, buffer);
}

void GlCache::ForgetBuffer(GLuint buffer) {
  for (auto& v : vertexArrays_) {
    for (VertexArray::Binding& b : v.second.bindings)
      if (b.buffer == buffer) b = VertexArray::Binding{};
    if (v.second.elementBuffer == buffer) v.second.elementBuffer = 0;
  }
}

void GlCache::BindTexture(int unit, GLuint texture) {
  if (textures_[unit] == texture) return;
  textures_[unit] = texture;
  glBindTextureUnit(static_cast<GLuint>(unit), texture);
}

void GlCache::ForgetTexture(GLuint texture) {
  for (GLuint& t : textures_)
    if (t == texture) t = kUnknown;
}

void GlCache::CreateSamplers() {
  for (int i = 0; i < kUnits; ++i) {
    glCreateSamplers(1, &samplers_[i].id);
    glBindSampler(static_cast<GLuint>(i), samplers_[i].id);
    // known = false makes the first SetSampler send every parameter.
    samplers_[i].known = false;
  }
}

void GlCache::DeleteSamplers() {
  for (Sampler& s : samplers_) {
    if (s.id) glDeleteSamplers(1, &s.id);
    // The id goes back to 0, so Invalidate no longer rebinds it.
    s = Sampler{};
  }
}

void GlCache::SetSampler(int unit, const SamplerParams& p) {
  Sampler& s = samplers_[unit];
  // On the first call after CreateSamplers or Invalidate, all parameters are sent whatever the
  // cached values hold.
  const bool all = !s.known;
  SamplerParams& c = s.params;
  auto seti = [&](GLint& cached, GLenum name, GLint value) {
    if (!all && cached == value) return;
    cached = value;
    glSamplerParameteri(s.id, name, value);
  };
  auto setf = [&](float& cached, GLenum name, float value) {
    if (!all && cached == value) return;
    cached = value;
    glSamplerParameterf(s.id, name, value);
  };
  seti(c.wrapS, GL_TEXTURE_WRAP_S, p.wrapS);
  seti(c.wrapT, GL_TEXTURE_WRAP_T, p.wrapT);
  seti(c.wrapR, GL_TEXTURE_WRAP_R, p.wrapR);
  seti(c.magFilter, GL_TEXTURE_MAG_FILTER, p.magFilter);
  seti(c.minFilter, GL_TEXTURE_MIN_FILTER, p.minFilter);
  // With an anisotropy of 0 nothing is sent and the cached value stays as it was.
  if (p.anisotropy > 0.0f) setf(c.anisotropy, GL_TEXTURE_MAX_ANISOTROPY, p.anisotropy);
  setf(c.lodBias, GL_TEXTURE_LOD_BIAS, p.lodBias);
  setf(c.minLod, GL_TEXTURE_MIN_LOD, p.minLod);
  if (all || c.borderColor != p.borderColor) {
    c.borderColor = p.borderColor;
    const uint32_t b = p.borderColor;
    // A8R8G8B8 to RGBA floats: 0x80FF0000 gives r = 1, g = 0, b = 0, a = 128/255 ≈ 0.502.
    const float rgba[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f, (b & 0xFF) / 255.0f,
                           (b >> 24) / 255.0f};
    glSamplerParameterfv(s.id, GL_TEXTURE_BORDER_COLOR, rgba);
  }
  s.known = true;
}

void GlCache::Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  if (viewport_[0] == x && viewport_[1] == y && viewport_[2] == w && viewport_[3] == h) return;
  viewport_[0] = x, viewport_[1] = y, viewport_[2] = w, viewport_[3] = h;
  glViewport(x, y, w, h);
}

void GlCache::DepthRange(float nearZ, float farZ) {
  if (depthRange_[0] == nearZ && depthRange_[1] == farZ) return;
  depthRange_[0] = nearZ, depthRange_[1] = farZ;
  glDepthRangef(nearZ, farZ);
}

void GlCache::Scissor(bool enable, GLint x, GLint y, GLsizei w, GLsizei h) {
  if (scissorEnable_ != static_cast<int>(enable)) {
    scissorEnable_ = enable;
    if (enable) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
  }
  // While the test is off the rectangle is neither sent nor cached, so scissor_ keeps the last
  // rectangle GL actually has.
  if (!enable) return;
  if (scissor_[0] == x && scissor_[1] == y && scissor_[2] == w && scissor_[3] == h) return;
  scissor_[0] = x, scissor_[1] = y, scissor_[2] = w, scissor_[3] = h;
  glScissor(x, y, w, h);
}

void GlCache::Blend(bool enable, GLenum src, GLenum dst, GLenum equation) {
  if (blendEnable_ != static_cast<int>(enable)) {
    blendEnable_ = enable;
    if (enable) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
  }
  if (!enable) return;
  // Source and destination factors travel together in a single glBlendFunc call.
  if (blendSrc_ != src || blendDst_ != dst) {
    blendSrc_ = src, blendDst_ = dst;
    glBlendFunc(src, dst);
  }
  if (blendEquation_ != equation) {
    blendEquation_ = equation;
    glBlendEquation(equation);
  }
}

void GlCache::Depth(bool test, GLenum func, bool write) {
  if (depthTest_ != static_cast<int>(test)) {
    depthTest_ = test;
    if (test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
  }
  if (depthFunc_ != func) {
    depthFunc_ = func;
    glDepthFunc(func);
  }
  if (depthWrite_ != static_cast<int>(write)) {
    depthWrite_ = write;
    glDepthMask(write ? GL_TRUE : GL_FALSE);
  }
}

void GlCache::ColorMask(uint32_t mask) {
  // Only the low four bits count: a mask of 0x5 writes red and blue and masks green and alpha.
  mask &= 0xF;
  if (colorMask_ == mask) return;
  colorMask_ = mask;
  glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
              mask & 8 ? GL_TRUE : GL_FALSE);
}

void GlCache::Cull(bool enable, GLenum frontFace) {
  if (cullEnable_ != static_cast<int>(enable)) {
    cullEnable_ = enable;
    if (enable) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
  }
  // The winding is applied only while culling is on.
  if (!enable) return;
  if (frontFace_ != frontFace) {
    frontFace_ = frontFace;
    glFrontFace(frontFace);
  }
}

void GlCache::PolygonMode(GLenum mode) {
  if (polygonMode_ == mode) return;
  polygonMode_ = mode;
  glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void GlCache::DepthOffset(float units) {
  if (depthOffsetKnown_ && depthOffset_ == units) return;
  const bool on = units != 0.0f;
  // The three enables change on the first call and whenever the offset crosses zero. For example,
  // 0 → -2 enables them and sets (0, -2); -2 → -4 only calls glPolygonOffset; -4 → 0 disables them
  // and sends no offset.
  if (!depthOffsetKnown_ || (depthOffset_ != 0.0f) != on) {
    for (GLenum mode : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
      if (on) glEnable(mode);
      else glDisable(mode);
    }
  }
  // The slope factor is 0, so the shift is the same constant number of depth steps whatever the
  // polygon's slope.
  if (on) glPolygonOffset(0.0f, units);
  depthOffset_ = units;
  depthOffsetKnown_ = true;
}

}  // namespace d3d
