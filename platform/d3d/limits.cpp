// Reading the device's limits from the current GL context (see limits.h).
// Depends on: libepoxy.
#include "platform/d3d/limits.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace d3d {

namespace {

// Whether the context renders on the CPU (Mesa's llvmpipe or softpipe).
bool SoftwareRasterizer() {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
}

// The threads the CPU rasterizer draws with: LP_NUM_THREADS when set (0 draws on the calling
// thread), otherwise one for each processor, as the rasterizer itself chooses.
int RasterThreads() {
  const char* setting = std::getenv("LP_NUM_THREADS");
  const long threads = setting && *setting ? std::strtol(setting, nullptr, 10) : std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(threads, 1L, 16L));
}

UINT GetLimit(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value > 0 ? static_cast<UINT>(value) : 0;
}

}  // namespace

DeviceLimits QueryDeviceLimits() {
  DeviceLimits limits;
  limits.maxTextureSize = GetLimit(GL_MAX_TEXTURE_SIZE);
  // The drawn back buffer is a texture attached to a framebuffer: both limits hold.
  limits.maxDrawnWidth = std::min(limits.maxTextureSize, GetLimit(GL_MAX_FRAMEBUFFER_WIDTH));
  limits.maxDrawnHeight = std::min(limits.maxTextureSize, GetLimit(GL_MAX_FRAMEBUFFER_HEIGHT));
  limits.robustAccess = (GetLimit(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT) != 0;
  limits.rastersOnCpu = SoftwareRasterizer();
  if (limits.rastersOnCpu) limits.rasterThreads = RasterThreads();
  // Anisotropic filtering on the CPU rasterizers costs seconds per draw for faces seen nearly
  // edge-on, so such a device offers none and an anisotropic filter reads as linear mip
  // filtering, as on a device without that capability.
  const bool anisotropic = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic") ||
                           epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic");
  if (!limits.rastersOnCpu && anisotropic)
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &limits.maxAnisotropy);
  return limits;
}

}  // namespace d3d
