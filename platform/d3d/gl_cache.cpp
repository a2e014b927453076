// The GL state cache (see gl_cache.h).
// Depends on: libepoxy.
#include "platform/d3d/gl_cache.h"

namespace d3d {

GlCache::GlCache() { Invalidate(); }

void GlCache::Invalidate() {
  program_ = vao_ = kUnknown;
  for (int i = 0; i < kUnits; ++i) textures_[i] = samplers_[i] = kUnknown;
  for (int i = 0; i < 4; ++i) viewport_[i] = scissor_[i] = -1;
  depthRange_[0] = depthRange_[1] = -1.0f;
  scissorEnable_ = blendEnable_ = depthTest_ = depthWrite_ = cullEnable_ = -1;
  blendSrc_ = blendDst_ = blendEquation_ = depthFunc_ = frontFace_ = polygonMode_ = kUnknown;
  colorMask_ = kUnknown;
}

void GlCache::UseProgram(GLuint program) {
  if (program_ == program) return;
  program_ = program;
  glUseProgram(program);
}

void GlCache::BindVertexArray(GLuint vao) {
  if (vao_ == vao) return;
  vao_ = vao;
  glBindVertexArray(vao);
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

void GlCache::BindSampler(int unit, GLuint sampler) {
  if (samplers_[unit] == sampler) return;
  samplers_[unit] = sampler;
  glBindSampler(static_cast<GLuint>(unit), sampler);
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

}  // namespace d3d
