// The device's limits: what the GL context allows (texture and framebuffer sizes, anisotropic
// filtering, checked buffer reads), asked once when the device is made and kept by the device,
// so resource creation, output scaling and the draw path check against the same values.
// Depends on: platform/d3d/types.h, libepoxy (a current GL 4.5 context when queried).
#pragma once
#include <cstdint>

#include "platform/d3d/types.h"

namespace d3d {

struct DeviceLimits {
  UINT maxTextureSize = 0;      // largest width or height of a texture or surface
  UINT maxDrawnWidth = 0;       // largest drawn back buffer: framebuffer and texture limits together
  UINT maxDrawnHeight = 0;
  float maxAnisotropy = 1.0f;   // 1 when the device offers no anisotropic filtering
  bool robustAccess = false;    // the context checks every buffer read (robust buffer access)
  bool rastersOnCpu = false;    // the context's rasterizer is CPU code (Mesa's llvmpipe or softpipe)
  int rasterThreads = 1;        // the threads that rasterizer draws with

  // Whether a texture or surface of width x height fits the device.
  bool FitsTexture(uint64_t width, uint64_t height) const { return width <= maxTextureSize && height <= maxTextureSize; }
};

// Asks the current context for its limits.
DeviceLimits QueryDeviceLimits();

}  // namespace d3d
