// Output scaling and asynchronous read-back. A back buffer with an output size keeps its own size
// for the system but owns GL storage of the drawn size: viewports, scissors and clears aimed at it
// are mapped onto the scaled, centred picture, while vertex positions stay in its own pixels (the
// programs place them through the unscaled viewport), so 2D and 3D land alike. Presenting copies
// the picture into the kept frame, box-filtered when drawn with samples. Read-back goes through a
// ring of pixel buffers with a fence each, so the copy of one frame overlaps drawing the next.
// Depends on: platform/d3d/device_impl.h, libepoxy.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/device_impl.h"

namespace d3d {

namespace {

// A full-screen triangle whose fragments each average a samples x samples block of the source.
const char kFilterVertex[] =
    "#version 450 core\n"
    "void main() {\n"
    "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";
const char kFilterFragment[] =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D source;\n"
    "layout(location = 0) uniform int samples;\n"
    "layout(location = 0) out vec4 color;\n"
    "void main() {\n"
    "  ivec2 base = ivec2(gl_FragCoord.xy) * samples;\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int y = 0; y < samples; ++y)\n"
    "    for (int x = 0; x < samples; ++x) sum += texelFetch(source, base + ivec2(x, y), 0);\n"
    "  color = sum / float(samples * samples);\n"
    "}\n";

GLuint CompileFilter() {
  auto stage = [](GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
  };
  GLuint vs = stage(GL_VERTEX_SHADER, kFilterVertex), fs = stage(GL_FRAGMENT_SHADER, kFilterFragment);
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace

HRESULT Device::SetOutputSize(UINT width, UINT height, UINT samples) {
  if (width == 0 || height == 0 || samples == 0) return D3DERR_INVALIDCALL;
  MakeCurrent();
  const uint64_t drawnWidth = uint64_t{width} * samples, drawnHeight = uint64_t{height} * samples;
  if (drawnWidth > limits_.maxDrawnWidth || drawnHeight > limits_.maxDrawnHeight) return D3DERR_NOTAVAILABLE;

  // The largest scale that fits, the picture centred on whole output pixels.
  const UINT w = backBuffer_->width(), h = backBuffer_->height();
  const double scale = std::min(static_cast<double>(width) / w, static_cast<double>(height) / h);
  const auto shown = [&](UINT size, UINT output) {
    return std::min<GLint>(static_cast<GLint>(output), static_cast<GLint>(std::lround(size * scale)));
  };
  outputScale_ = static_cast<float>(scale * samples);
  outputX_ = (static_cast<GLint>(width) - shown(w, width)) / 2 * static_cast<GLint>(samples);
  outputY_ = (static_cast<GLint>(height) - shown(h, height)) / 2 * static_cast<GLint>(samples);
  samples_ = samples;

  if (!backBuffer_->ResizeStorage(static_cast<UINT>(drawnWidth), static_cast<UINT>(drawnHeight)) ||
      (autoDepth_ && !autoDepth_->ResizeStorage(static_cast<UINT>(drawnWidth), static_cast<UINT>(drawnHeight))))
    return D3DERR_OUTOFVIDEOMEMORY;
  AttachTargets();

  // The kept frame takes the output size; queued read-backs are of the old size and are dropped.
  DropFrameReads();
  glDeleteTextures(1, &frontTexture_);
  glCreateTextures(GL_TEXTURE_2D, 1, &frontTexture_);
  glTextureStorage2D(frontTexture_, 1, backBuffer_->format()->internalFormat, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height));
  glNamedFramebufferTexture(frontFbo_, GL_COLOR_ATTACHMENT0, frontTexture_, 0);
  frontWidth_ = width;
  frontHeight_ = height;
  presented_ = false;

  // The bars around the picture are never drawn to: they stay black.
  gl_.Scissor(false, 0, 0, 0, 0);
  gl_.ColorMask(0xF);
  dirty_ |= kDirtyRaster | kDirtyViewport;
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  GLuint drawn = 0;
  glCreateFramebuffers(1, &drawn);
  glNamedFramebufferTexture(drawn, GL_COLOR_ATTACHMENT0, backBuffer_->GlTexture(), 0);
  glClearNamedFramebufferfv(drawn, GL_COLOR, 0, black);
  glDeleteFramebuffers(1, &drawn);
  return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

void Device::GetOutputSize(UINT* width, UINT* height) {
  if (width) *width = frontWidth_;
  if (height) *height = frontHeight_;
}

float Device::PixelScale() { return renderTarget_.get() == backBuffer_.get() ? outputScale_ : 1.0f; }

Device::GlRect Device::TargetRect(LONG x1, LONG y1, LONG x2, LONG y2) const {
  if (renderTarget_.get() != backBuffer_.get() || (outputScale_ == 1.0f && outputX_ == 0 && outputY_ == 0))
    return GlRect{x1, y1, x2 - x1, y2 - y1};
  const double s = outputScale_;
  const GLint gx1 = outputX_ + static_cast<GLint>(std::lround(x1 * s));
  const GLint gy1 = outputY_ + static_cast<GLint>(std::lround(y1 * s));
  const GLint gx2 = outputX_ + static_cast<GLint>(std::lround(x2 * s));
  const GLint gy2 = outputY_ + static_cast<GLint>(std::lround(y2 * s));
  return GlRect{gx1, gy1, gx2 - gx1, gy2 - gy1};
}

void Device::KeepPresentedFrame() {
  if (samples_ == 1) {
    glCopyImageSubData(backBuffer_->GlTexture(), GL_TEXTURE_2D, 0, 0, 0, 0, frontTexture_, GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(frontWidth_), static_cast<GLsizei>(frontHeight_), 1);
    return;
  }
  if (!filterProgram_) {
    filterProgram_ = CompileFilter();
    glCreateVertexArrays(1, &filterVao_);
    if (!filterProgram_) return;
  }
  glProgramUniform1i(filterProgram_, 0, static_cast<GLint>(samples_));
  gl_.UseProgram(filterProgram_);
  gl_.BindVertexArray(filterVao_);
  gl_.BindTexture(0, backBuffer_->GlTexture());
  gl_.Viewport(0, 0, static_cast<GLsizei>(frontWidth_), static_cast<GLsizei>(frontHeight_));
  gl_.Scissor(false, 0, 0, 0, 0);
  gl_.Blend(false, GL_ONE, GL_ZERO, GL_FUNC_ADD);
  gl_.Depth(false, GL_ALWAYS, false);
  gl_.ColorMask(0xF);
  gl_.Cull(false, GL_CW);
  gl_.PolygonMode(GL_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, frontFbo_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // The next draw applies its own states again.
  dirty_ |= kDirtyRaster | kDirtyViewport | kDirtyTextures;
}

HRESULT Device::QueueFrameRead() {
  if (!presented_ || frameReadCount_ == kFrameReadSlots) return D3DERR_INVALIDCALL;
  MakeCurrent();
  FrameRead& read = frameReads_[(frameReadFirst_ + frameReadCount_) % kFrameReadSlots];
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(frontWidth_) * frontHeight_ * 4;
  if (!read.buffer) {
    // A large output's buffer can fail to allocate: the slot stays empty and the caller hears why.
    while (glGetError() != GL_NO_ERROR) {
    }
    glCreateBuffers(1, &read.buffer);
    glNamedBufferStorage(read.buffer, bytes, nullptr, GL_MAP_READ_BIT | GL_CLIENT_STORAGE_BIT);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteBuffers(1, &read.buffer);
      read.buffer = 0;
      return D3DERR_OUTOFVIDEOMEMORY;
    }
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
  glGetTextureImage(frontTexture_, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  read.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!read.fence) return D3DERR_NOTAVAILABLE;
  // Submitted now, the copy runs while the next frame is drawn instead of when it is taken.
  glFlush();
  ++frameReadCount_;
  return D3D_OK;
}

HRESULT Device::TakeFrameRead(uint32_t* pixels, UINT width, UINT height) {
  if (frameReadCount_ == 0 || !pixels || width != frontWidth_ || height != frontHeight_) return D3DERR_INVALIDCALL;
  MakeCurrent();
  FrameRead& read = frameReads_[frameReadFirst_];
  frameReadFirst_ = (frameReadFirst_ + 1) % kFrameReadSlots;
  --frameReadCount_;
  GLenum waited = GL_TIMEOUT_EXPIRED;
  while (waited == GL_TIMEOUT_EXPIRED) waited = glClientWaitSync(read.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000);
  glDeleteSync(read.fence);
  read.fence = nullptr;
  if (waited == GL_WAIT_FAILED) return D3DERR_NOTAVAILABLE;
  const size_t count = static_cast<size_t>(width) * height;
  const auto* mapped = static_cast<const uint32_t*>(
      glMapNamedBufferRange(read.buffer, 0, static_cast<GLsizeiptr>(count * 4), GL_MAP_READ_BIT));
  if (!mapped) return D3DERR_NOTAVAILABLE;
  // Formats without alpha read as opaque; the copy sets it on the way.
  const uint32_t opaque = FormatHasNoAlpha(backBuffer_->format()->format) ? 0xFF000000u : 0u;
  for (size_t i = 0; i < count; ++i) pixels[i] = mapped[i] | opaque;
  glUnmapNamedBuffer(read.buffer);
  return D3D_OK;
}

void Device::ReleaseOutput() {
  DropFrameReads();
  glDeleteProgram(filterProgram_);
  glDeleteVertexArrays(1, &filterVao_);
  filterProgram_ = filterVao_ = 0;
}

void Device::DropFrameReads() {
  for (FrameRead& read : frameReads_) {
    if (read.fence) glDeleteSync(read.fence);
    if (read.buffer) glDeleteBuffers(1, &read.buffer);
    read = FrameRead{};
  }
  frameReadFirst_ = frameReadCount_ = 0;
}

}  // namespace d3d
