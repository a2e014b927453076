// The format table: how each surface format of the device is stored in OpenGL, how its bytes
// are uploaded and read, and what it may be used for (texture, render target, depth buffer).
// Depends on: platform/d3d/types.h, libepoxy.
#pragma once
#include <epoxy/gl.h>

#include "platform/d3d/types.h"

namespace d3d {

// How the texture's channels are routed when sampled (set once as texture swizzles).
enum class Swizzle : uint8_t {
  None,            // as stored
  AlphaOne,        // X formats: alpha reads as 1
  Luminance,       // L8: (L, L, L, 1)
  LuminanceAlpha,  // A8L8, stored as (L, A): (L, L, L, A)
  AlphaOnly,       // A8: (0, 0, 0, A)
};

struct FormatInfo {
  D3DFORMAT format;
  GLenum internalFormat;  // GL storage
  GLenum pixelFormat;     // upload and read-back format of the bytes in memory
  GLenum pixelType;
  uint8_t bytesPerPixel;  // in memory (lock pitch = width * bytesPerPixel)
  Swizzle swizzle;
  bool colorTarget;  // allowed as back buffer or render-target texture
  bool depth;        // a depth (or depth-stencil) format
  bool stencil;
};

// The entry for a format; null for formats the device does not support.
const FormatInfo* FindFormat(D3DFORMAT format);

// True when the format has no alpha channel of its own (X formats, R8G8B8, R5G6B5, ...).
bool FormatHasNoAlpha(D3DFORMAT format);

}  // namespace d3d
