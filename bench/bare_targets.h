// The frame targets of the benchmarks' hand-written GL baselines: offscreen colour and depth of
// the device's back-buffer formats, and the copy a present makes of the colour. A baseline that
// clears, draws into and presents these does the same pixel work around its draws as the device.
#pragma once
#include <epoxy/gl.h>

struct BareTargets {
  GLuint color = 0, depth = 0, front = 0, fbo = 0;
  GLsizei width = 0, height = 0;

  void Create(GLsizei w, GLsizei h) {
    width = w;
    height = h;
    glCreateTextures(GL_TEXTURE_2D, 1, &color);
    glTextureStorage2D(color, 1, GL_RGBA8, width, height);
    glCreateTextures(GL_TEXTURE_2D, 1, &depth);
    glTextureStorage2D(depth, 1, GL_DEPTH_COMPONENT24, width, height);
    glCreateTextures(GL_TEXTURE_2D, 1, &front);
    glTextureStorage2D(front, 1, GL_RGBA8, width, height);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
    glNamedFramebufferTexture(fbo, GL_DEPTH_ATTACHMENT, depth, 0);
  }
  // Opaque black and the far depth, as the device's clear before a frame.
  void Clear() const {
    const float black[4] = {0, 0, 0, 1};
    const float one = 1.0f;
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
    glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &one);
  }
  // The present's copy of the frame, then the wait for it.
  void Present() const {
    glCopyImageSubData(color, GL_TEXTURE_2D, 0, 0, 0, 0, front, GL_TEXTURE_2D, 0, 0, 0, 0, width, height, 1);
    glFinish();
  }
  void Release() {
    glDeleteFramebuffers(1, &fbo);
    const GLuint textures[3] = {color, depth, front};
    glDeleteTextures(3, textures);
    *this = BareTargets{};
  }
};
