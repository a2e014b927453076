// Pixel formats the helpers read and write: a table of bytes per pixel and conversions between a
// format's memory layout and 32-bit ARGB words (0xAARRGGBB). Formats without alpha read as opaque.
// Depends on: platform/d3d/types.h.
#pragma once
#include <cstdint>

#include "platform/d3d/types.h"

namespace d3dx {

struct PixelFormat {
  D3DFORMAT format;
  int bytes;      // per pixel
  bool hasAlpha;  // the format stores alpha
  uint32_t (*read)(const uint8_t* p);
  void (*write)(uint8_t* p, uint32_t argb);
};

// The table entry of a format; null for formats the helpers cannot convert (palettes, depth).
const PixelFormat* FindPixelFormat(D3DFORMAT format);

// Converts a row of count pixels to ARGB words.
void ReadRow(const PixelFormat& format, const uint8_t* src, uint32_t* argb, int count);
// Converts a row of ARGB words into the format.
void WriteRow(const PixelFormat& format, const uint32_t* argb, uint8_t* dst, int count);

}  // namespace d3dx
