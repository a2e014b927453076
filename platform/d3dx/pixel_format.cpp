// Conversion table of the pixel formats the helpers read and write (see pixel_format.h).
// Depends on: platform/d3dx/pixel_format.h.
#include "platform/d3dx/pixel_format.h"

#include <cstring>
#include <iterator>

namespace d3dx {

namespace {

uint32_t Load16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
void Store16(uint8_t* p, uint32_t v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
}
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Widens an n-bit channel to 8 bits by bit replication (31 -> 255, 0 -> 0).
uint32_t Widen(uint32_t value, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return (value * 255 + max / 2) / max;
}
// Narrows an 8-bit channel to n bits with rounding.
uint32_t Narrow(uint32_t value, int bits) {
  const uint32_t max = (1u << bits) - 1;
  return (value * max + 127) / 255;
}
uint32_t A(uint32_t c) { return c >> 24; }
uint32_t R(uint32_t c) { return (c >> 16) & 0xff; }
uint32_t G(uint32_t c) { return (c >> 8) & 0xff; }
uint32_t B(uint32_t c) { return c & 0xff; }
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint32_t Luminance(uint32_t c) { return (R(c) * 77 + G(c) * 150 + B(c) * 29 + 128) >> 8; }

// Packs channels given as (bits, shift) pairs of a 16-bit word; bits 0 means absent.
struct Layout16 {
  int aBits, aShift, rBits, rShift, gBits, gShift, bBits, bShift;
};
template <const Layout16& L>
uint32_t Read16(const uint8_t* p) {
  const uint32_t v = Load16(p);
  auto ch = [v](int bits, int shift) { return Widen((v >> shift) & ((1u << bits) - 1), bits); };
  return Argb(L.aBits ? ch(L.aBits, L.aShift) : 255, ch(L.rBits, L.rShift), ch(L.gBits, L.gShift),
              ch(L.bBits, L.bShift));
}
template <const Layout16& L>
void Write16(uint8_t* p, uint32_t c) {
  uint32_t v = (Narrow(R(c), L.rBits) << L.rShift) | (Narrow(G(c), L.gBits) << L.gShift) |
               (Narrow(B(c), L.bBits) << L.bShift);
  if (L.aBits) v |= Narrow(A(c), L.aBits) << L.aShift;
  Store16(p, v);
}

constexpr Layout16 kR5G6B5{0, 0, 5, 11, 6, 5, 5, 0};
constexpr Layout16 kX1R5G5B5{0, 0, 5, 10, 5, 5, 5, 0};
constexpr Layout16 kA1R5G5B5{1, 15, 5, 10, 5, 5, 5, 0};
constexpr Layout16 kA4R4G4B4{4, 12, 4, 8, 4, 4, 4, 0};
constexpr Layout16 kX4R4G4B4{0, 0, 4, 8, 4, 4, 4, 0};
constexpr Layout16 kA8R3G3B2{8, 8, 3, 5, 3, 2, 2, 0};

const PixelFormat kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, true, [](const uint8_t* p) { return Load32(p); }, [](uint8_t* p, uint32_t c) { Store32(p, c); }},
    {D3DFMT_X8R8G8B8, 4, false, [](const uint8_t* p) { return Load32(p) | 0xff000000u; },
     [](uint8_t* p, uint32_t c) { Store32(p, c | 0xff000000u); }},
    {D3DFMT_R8G8B8, 3, false, [](const uint8_t* p) { return Argb(255, p[2], p[1], p[0]); },
     [](uint8_t* p, uint32_t c) {
       p[0] = B(c);
       p[1] = G(c);
       p[2] = R(c);
     }},
    {D3DFMT_R5G6B5, 2, false, Read16<kR5G6B5>, Write16<kR5G6B5>},
    {D3DFMT_X1R5G5B5, 2, false, Read16<kX1R5G5B5>, Write16<kX1R5G5B5>},
    {D3DFMT_A1R5G5B5, 2, true, Read16<kA1R5G5B5>, Write16<kA1R5G5B5>},
    {D3DFMT_A4R4G4B4, 2, true, Read16<kA4R4G4B4>, Write16<kA4R4G4B4>},
    {D3DFMT_X4R4G4B4, 2, false, Read16<kX4R4G4B4>, Write16<kX4R4G4B4>},
    {D3DFMT_A8R3G3B2, 2, true, Read16<kA8R3G3B2>, Write16<kA8R3G3B2>},
    {D3DFMT_R3G3B2, 1, false,
     [](const uint8_t* p) { return Argb(255, Widen(p[0] >> 5, 3), Widen((p[0] >> 2) & 7, 3), Widen(p[0] & 3, 2)); },
     [](uint8_t* p, uint32_t c) { p[0] = (Narrow(R(c), 3) << 5) | (Narrow(G(c), 3) << 2) | Narrow(B(c), 2); }},
    {D3DFMT_A8, 1, true, [](const uint8_t* p) { return Argb(p[0], 0, 0, 0); },
     [](uint8_t* p, uint32_t c) { p[0] = A(c); }},
    {D3DFMT_L8, 1, false, [](const uint8_t* p) { return Argb(255, p[0], p[0], p[0]); },
     [](uint8_t* p, uint32_t c) { p[0] = Luminance(c); }},
    {D3DFMT_A8L8, 2, true, [](const uint8_t* p) { return Argb(p[1], p[0], p[0], p[0]); },
     [](uint8_t* p, uint32_t c) {
       p[0] = Luminance(c);
       p[1] = A(c);
     }},
};

}  // namespace

const PixelFormat* FindPixelFormat(D3DFORMAT format) {
  for (const PixelFormat& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

// The two 32-bit formats hold ARGB words as they are (the X format with its top byte set), so
// their rows are copied in one go rather than a pixel at a time.
void ReadRow(const PixelFormat& format, const uint8_t* src, uint32_t* argb, int count) {
  if (format.format == D3DFMT_A8R8G8B8 || format.format == D3DFMT_X8R8G8B8) {
    std::memcpy(argb, src, size_t(count) * 4);
    if (format.format == D3DFMT_X8R8G8B8)
      for (int i = 0; i < count; ++i) argb[i] |= 0xff000000u;
    return;
  }
  for (int i = 0; i < count; ++i, src += format.bytes) argb[i] = format.read(src);
}

void WriteRow(const PixelFormat& format, const uint32_t* argb, uint8_t* dst, int count) {
  if (format.format == D3DFMT_A8R8G8B8) {
    std::memcpy(dst, argb, size_t(count) * 4);
    return;
  }
  if (format.format == D3DFMT_X8R8G8B8) {
    for (int i = 0; i < count; ++i) {
      const uint32_t word = argb[i] | 0xff000000u;
      std::memcpy(dst + size_t(i) * 4, &word, 4);
    }
    return;
  }
  for (int i = 0; i < count; ++i, dst += format.bytes) format.write(dst, argb[i]);
}

}  // namespace d3dx
