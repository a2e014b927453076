// The engine's own texture image decoders: uncompressed BMP (1, 4, 8 and 24 bits), uncompressed
// true-colour TGA (16 and 32 bits), 8-bit alpha-map BMP and three-channel JPEG, decoded into
// memory images; and the combination of a colour image with an alpha map. The texture store
// uploads what these produce. Each decoder reads from a byte span; the Load functions read the
// file whole (through the platform's path resolver) and decode it.
// Depends on byte_reader, platform/os (the image-size setting) and the JPEG library.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// A decoded colour image: width × height pixels 0xAARRGGBB, top row first.
struct ZQX_Bitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> pixels;
};

// A decoded alpha map: width × height alpha bytes, top row first.
struct ZQX_AlphaBitmap {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> alpha;
};

// Largest width or height any decoder accepts; bigger images cannot become textures.
constexpr uint32_t ZQX_MAX_IMAGE_SIDE = 16384;

// True when a header's size is one the decoders accept: both sides 1..ZQX_MAX_IMAGE_SIDE and at
// most DEMO_MAX_IMAGE_PIXELS pixels. Every decoder checks this, and that the data can hold the
// pixels, before it allocates anything of the image's size.
bool ZQX_ImageSizeAcceptable(uint64_t width, uint64_t height);

// Fewest bytes of JPEG data that can hold width x height pixels: every 8 x 8 block of the first
// channel codes at least one bit (its DC difference), so the data has at least one byte per
// eight blocks.
inline uint64_t ZQX_JpegMinimumBytes(uint64_t width, uint64_t height) { return (width * height / 64) / 8; }

// Decoders from memory. Each returns null for a file it does not accept or that is damaged.
std::unique_ptr<ZQX_Bitmap> ZQX_DecodeBMP(std::span<const uint8_t> file);
std::unique_ptr<ZQX_Bitmap> ZQX_DecodeTGA(std::span<const uint8_t> file);
std::unique_ptr<ZQX_Bitmap> ZQX_DecodeJPG(std::span<const uint8_t> file);
std::unique_ptr<ZQX_AlphaBitmap> ZQX_DecodeAlphaBMP(std::span<const uint8_t> file);

// The same decoders on a file; null when the file cannot be read or is not accepted.
std::unique_ptr<ZQX_Bitmap> ZQX_LoadBMP(const std::string& path);
std::unique_ptr<ZQX_Bitmap> ZQX_LoadTGA(const std::string& path);
std::unique_ptr<ZQX_Bitmap> ZQX_LoadJPG(const std::string& path);
std::unique_ptr<ZQX_AlphaBitmap> ZQX_LoadAlphaBMP(const std::string& path);

// Chooses the decoder by the text after the path's last "." (without regard to case): "bmp",
// "jpg" or "tga"; any other extension (also "jpeg") gives null.
std::unique_ptr<ZQX_Bitmap> ZQX_LoadImage(const std::string& path);

// Writes the alpha map into the colour image's alpha bytes, keeping red, green and blue. An alpha
// map of another size is first resampled to the colour image's size by nearest sample (the alpha
// record then holds the resampled bytes).
void ZQX_ApplyAlphaMap(ZQX_Bitmap& colour, ZQX_AlphaBitmap& alpha);
