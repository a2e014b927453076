// The GL state cache: the device's only way to change GL binding and fixed-function state. Each
// setter compares with the last value it applied and calls GL only on a change; the device owns
// the context, so nothing is ever read back.
// Depends on: libepoxy.
#pragma once
#include <epoxy/gl.h>

#include <cstdint>

namespace d3d {

class GlCache {
 public:
  static constexpr int kUnits = 8;

  GlCache();

  // Forgets every applied value, so the next setters all reach GL.
  void Invalidate();

  void UseProgram(GLuint program);
  void BindVertexArray(GLuint vao);
  void BindTexture(int unit, GLuint texture);
  // Forgets a texture that is being deleted (GL unbinds it from every unit).
  void ForgetTexture(GLuint texture);
  void BindSampler(int unit, GLuint sampler);
  void Viewport(GLint x, GLint y, GLsizei w, GLsizei h);
  void DepthRange(float nearZ, float farZ);
  void Scissor(bool enable, GLint x, GLint y, GLsizei w, GLsizei h);
  void Blend(bool enable, GLenum src, GLenum dst, GLenum equation);
  void Depth(bool test, GLenum func, bool write);
  void ColorMask(uint32_t mask);  // bit 0 red .. bit 3 alpha
  void Cull(bool enable, GLenum frontFace);
  void PolygonMode(GLenum mode);

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  GLuint program_ = kUnknown;
  GLuint vao_ = kUnknown;
  GLuint textures_[kUnits];
  GLuint samplers_[kUnits];
  GLint viewport_[4];
  float depthRange_[2];
  int scissorEnable_ = -1;
  GLint scissor_[4];
  int blendEnable_ = -1;
  GLenum blendSrc_ = kUnknown, blendDst_ = kUnknown, blendEquation_ = kUnknown;
  int depthTest_ = -1;
  GLenum depthFunc_ = kUnknown;
  int depthWrite_ = -1;
  uint32_t colorMask_ = kUnknown;
  int cullEnable_ = -1;
  GLenum frontFace_ = kUnknown;
  GLenum polygonMode_ = kUnknown;
};

}  // namespace d3d
