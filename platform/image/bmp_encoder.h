// BMP file encoding: uncompressed bottom-up files of 24-bit colour or 8-bit palette indices, the
// one BMP writer of the project (surface saving, the content writers and the scene compiler's
// textures all write through it).
// Depends on the standard library only.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace image {

// A 24-bit BMP of width x height pixels, given as 0xAARRGGBB words, row 0 the top row (the alpha
// byte is dropped). pixelsPerMetre is written as both resolutions (0 leaves them unset; 2835 is
// 72 dpi). Empty when a side is not positive, pixels holds fewer than width * height words or the
// file would pass 4 GiB.
std::vector<uint8_t> EncodeBmp24(int width, int height, std::span<const uint32_t> pixels,
                                 uint32_t pixelsPerMetre = 0);

// An 8-bit BMP of palette indices, row 0 the top row, with the palette's 0x00RRGGBB entries.
// Empty when a side is not positive, indices holds fewer than width * height bytes or the palette
// has more than 256 entries.
std::vector<uint8_t> EncodeBmp8(int width, int height, std::span<const uint8_t> indices,
                                std::span<const uint32_t> palette);

}  // namespace image
