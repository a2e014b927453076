// The GL state cache: the one place that knows what GL currently has, and the device's only way
// to change binding, sampler, vertex-array and fixed-function state. Each setter compares with
// the last value it applied and calls GL only on a change; the device owns the context, so
// nothing is ever read back.
// Depends on: libepoxy.
#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace d3d {

// The parameters of a sampler object. An anisotropy of 0 leaves the sampler's own value.
struct SamplerParams {
  GLint wrapS = GL_REPEAT, wrapT = GL_REPEAT, wrapR = GL_REPEAT;
  GLint minFilter = GL_NEAREST, magFilter = GL_NEAREST;
  float anisotropy = 0.0f, lodBias = 0.0f, minLod = 0.0f;
  uint32_t borderColor = 0;  // A8R8G8B8
};

// One attribute of a vertex array: its location, format, offset and buffer binding.
struct VertexAttrib {
  GLuint location;
  GLint size;  // components, or GL_BGRA for byte colours
  GLenum type;
  GLboolean normalized;
  GLuint offset;
  GLuint binding;
};

class GlCache {
 public:
  static constexpr int kUnits = 8;
  static constexpr int kBindings = 16;

  GlCache();

  // Forgets every applied value, so the next setters all reach GL, and binds the samplers made by
  // CreateSamplers to their units again: another user of the context may have bound its own.
  void Invalidate();

  void UseProgram(GLuint program);
  void BindTexture(int unit, GLuint texture);
  // Forgets a texture that is being deleted (GL unbinds it from every unit).
  void ForgetTexture(GLuint texture);

  // Creates one sampler object per unit and binds it there for good; DeleteSamplers frees them.
  void CreateSamplers();
  void DeleteSamplers();
  // Brings the parameters of a unit's sampler in line with p.
  void SetSampler(int unit, const SamplerParams& p);

  // Creates a vertex array with these attribute formats; the cache keeps its buffer bindings.
  GLuint CreateVertexArray(const VertexAttrib* attribs, size_t count);
  void DeleteVertexArray(GLuint vao);
  void BindVertexArray(GLuint vao);
  // Buffer bindings of the bound vertex array (one made by CreateVertexArray).
  void VertexBuffer(int binding, GLuint buffer, GLintptr offset, GLsizei stride);
  void ElementBuffer(GLuint buffer);
  // Forgets a buffer that is being deleted, in every vertex array that has it.
  void ForgetBuffer(GLuint buffer);

  void Viewport(GLint x, GLint y, GLsizei w, GLsizei h);
  void DepthRange(float nearZ, float farZ);
  void Scissor(bool enable, GLint x, GLint y, GLsizei w, GLsizei h);
  void Blend(bool enable, GLenum src, GLenum dst, GLenum equation);
  void Depth(bool test, GLenum func, bool write);
  void ColorMask(uint32_t mask);  // bit 0 red .. bit 3 alpha
  void Cull(bool enable, GLenum frontFace);
  void PolygonMode(GLenum mode);
  // Moves the depth of filled, line and point polygons by units of the smallest resolvable depth
  // step (negative: nearer); 0 switches the offset off.
  void DepthOffset(float units);

 private:
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  struct Sampler {
    GLuint id = 0;
    SamplerParams params;
    bool known = false;  // params hold what the sampler has
  };
  struct VertexArray {
    struct Binding {
      GLuint buffer = 0;
      GLintptr offset = -1;
      GLsizei stride = -1;
    } bindings[kBindings];
    GLuint elementBuffer = 0;
  };

  GLuint program_ = kUnknown;
  GLuint vao_ = kUnknown;
  VertexArray* vertexArray_ = nullptr;  // state of vao_ when the cache made it
  std::unordered_map<GLuint, VertexArray> vertexArrays_;
  GLuint textures_[kUnits];
  Sampler samplers_[kUnits];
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
  bool depthOffsetKnown_ = false;
  float depthOffset_ = 0.0f;
};

}  // namespace d3d
