// Image files made by code for the tests, the benchmarks and the sample show: PNG and JPEG through the
// libraries' own writers, BMP and TGA byte by byte.
#pragma once
#include <cstdint>
#include <vector>

namespace fixtures {

// Pixels are 0xAARRGGBB words, row 0 first.
std::vector<uint8_t> PngRgba(int width, int height, const std::vector<uint32_t>& pixels);
std::vector<uint8_t> PngRgb(int width, int height, const std::vector<uint32_t>& pixels);
std::vector<uint8_t> PngGrey(int width, int height, const std::vector<uint8_t>& levels);
// An 8-bit palette PNG whose entries carry alpha (written as PLTE plus tRNS).
std::vector<uint8_t> PngPalette(int width, int height, const std::vector<uint8_t>& indices,
                                const std::vector<uint32_t>& palette);
std::vector<uint8_t> Jpeg(int width, int height, const std::vector<uint32_t>& pixels, int quality = 95);
std::vector<uint8_t> JpegGrey(int width, int height, const std::vector<uint8_t>& levels, int quality = 95);
// Bottom-up 24-bit uncompressed BMP.
std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels);
// Bottom-up 8-bit BMP with the grey identity palette: each byte is its level.
std::vector<uint8_t> Bmp8Grey(int width, int height, const std::vector<uint8_t>& levels);
// Uncompressed true-colour TGA, 24 or 32 bits, bottom-up.
std::vector<uint8_t> Tga(int width, int height, const std::vector<uint32_t>& pixels, int bits);

// A width x height image of one colour.
std::vector<uint32_t> Solid(int width, int height, uint32_t argb);

}  // namespace fixtures
