// The format table of the device. Every 8-bit-per-channel colour format is stored as GL_RGBA8;
// the others get the nearest GL format. Bytes in memory keep the device's little-endian layout
// (A8R8G8B8 is B, G, R, A), so uploads use GL_BGRA with the matching packed types.
// Depends on: libepoxy.
#include "platform/d3d/formats.h"

namespace d3d {
namespace {

constexpr FormatInfo kFormats[] = {
    // format               internal              pixel format        pixel type                      bpp swizzle                 colour depth  stencil
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, Swizzle::None, true, false, false},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, Swizzle::AlphaOne, true, false, false},
    {D3DFMT_R8G8B8, GL_RGBA8, GL_BGR, GL_UNSIGNED_BYTE, 3, Swizzle::AlphaOne, true, false, false},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, Swizzle::None, true, false, false},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, Swizzle::AlphaOne, true, false, false},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, Swizzle::None, true, false, false},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, Swizzle::None, true, false, false},
    {D3DFMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, Swizzle::AlphaOne, true, false, false},
    {D3DFMT_R3G3B2, GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 1, Swizzle::AlphaOne, false, false, false},
    {D3DFMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, Swizzle::None, true, false, false},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, Swizzle::None, true, false, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, Swizzle::AlphaOnly, false, false, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, Swizzle::Luminance, false, false, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, Swizzle::LuminanceAlpha, false, false, false},
    // Depth formats: never locked here, so the pixel format only serves clears.
    {D3DFMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, Swizzle::None, false, true, false},
    {D3DFMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, Swizzle::None, false, true,
     false},
    {D3DFMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, Swizzle::None, false, true, false},
    {D3DFMT_D32, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, Swizzle::None, false, true, false},
    {D3DFMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, Swizzle::None, false, true, true},
    {D3DFMT_D24X4S4, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, Swizzle::None, false, true, true},
    {D3DFMT_D15S1, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 2, Swizzle::None, false, true, true},
};

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

bool FormatHasNoAlpha(D3DFORMAT format) {
  const FormatInfo* f = FindFormat(format);
  return f && f->swizzle == Swizzle::AlphaOne;
}

}  // namespace d3d
