// BMP, alpha-map BMP and TGA decoding, decoder choice by extension, and alpha-map combination
// (see image_loaders.h). JPEG decoding is in jpeg_loader.cpp.
#include "engine/image_loaders.h"

#include <strings.h>

#include <algorithm>

#include "engine/byte_reader.h"
#include "platform/os/settings.h"

namespace {

// The fields of a BMP's file and information headers that the decoders use.
struct BmpHeader {
  uint32_t data_offset = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bits = 0;
  uint32_t compression = 0;
  size_t row_bytes = 0;  // one stored row, padded to a multiple of 4 bytes
};

constexpr size_t kBmpHeaderBytes = 54;

// Reads the 54 header bytes; false unless the file is an uncompressed bottom-up BMP of at most
// one plane with a size the decoders accept.
bool ReadBmpHeader(ZQX_ByteReader& in, BmpHeader& h) {
  const uint8_t b = in.U8(), m = in.U8();
  in.Skip(8);  // file size, reserved
  h.data_offset = in.U32();
  in.Skip(4);  // information header size
  h.width = in.I32();
  h.height = in.I32();
  h.planes = in.U16();
  h.bits = in.U16();
  h.compression = in.U32();
  in.Seek(kBmpHeaderBytes);
  if (in.Failed() || b != 'B' || m != 'M' || h.compression != 0 || h.planes > 1) return false;
  // Top-down files (negative height) are not supported; empty and oversized images are refused.
  if (h.width <= 0 || h.height <= 0 || !ZQX_ImageSizeAcceptable(uint32_t(h.width), uint32_t(h.height))) return false;
  // Rows hold whole 32-bit words: the bits of a row rounded up to a multiple of 32.
  h.row_bytes = (static_cast<size_t>(h.bits) * static_cast<size_t>(h.width) + 31) / 32 * 4;
  return true;
}

// The stored rows (bottom row first) as one span, or empty when the file ends before them.
std::span<const uint8_t> BmpRows(std::span<const uint8_t> file, const BmpHeader& h) {
  const uint64_t need = static_cast<uint64_t>(h.row_bytes) * static_cast<uint64_t>(h.height);
  if (h.data_offset > file.size() || need > file.size() - h.data_offset) return {};
  return file.subspan(h.data_offset, static_cast<size_t>(need));
}

// Palette index of pixel x in a stored row of 1, 4 or 8 bits per pixel (most significant first).
uint32_t PaletteIndex(const uint8_t* row, uint32_t x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? row[x >> 1] & 0x0fu : row[x >> 1] >> 4;
    default: return row[x];
  }
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

template <class Image>
std::unique_ptr<Image> LoadWith(const std::string& path, std::unique_ptr<Image> (*decode)(std::span<const uint8_t>)) {
  const auto bytes = ZQX_ReadWholeFile(path);
  if (!bytes) return nullptr;
  return decode(*bytes);
}

}  // namespace

bool ZQX_ImageSizeAcceptable(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= ZQX_MAX_IMAGE_SIDE && height <= ZQX_MAX_IMAGE_SIDE &&
         width * height <= os::MaxImagePixels();
}

std::unique_ptr<ZQX_Bitmap> ZQX_DecodeBMP(std::span<const uint8_t> file) {
  ZQX_ByteReader in(file);
  BmpHeader h;
  if (!ReadBmpHeader(in, h)) return nullptr;
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) return nullptr;

  // Depths below 24 carry a palette of 2^bits entries right after the headers (the colour-count
  // field is not consulted); each entry is B, G, R and an alpha byte.
  uint32_t palette[256] = {};
  if (h.bits != 24) {
    const uint32_t entries = 1u << h.bits;
    for (uint32_t i = 0; i < entries; ++i) palette[i] = in.U32();
    if (in.Failed()) return nullptr;
  }
  const std::span<const uint8_t> rows = BmpRows(file, h);
  if (rows.empty()) return nullptr;

  auto image = std::make_unique<ZQX_Bitmap>();
  image->width = static_cast<uint32_t>(h.width);
  image->height = static_cast<uint32_t>(h.height);
  image->pixels.resize(static_cast<size_t>(image->width) * image->height);
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * h.row_bytes;  // file row y is image row height-1-y
    uint32_t* out = image->pixels.data() + static_cast<size_t>(image->height - 1 - y) * image->width;
    for (uint32_t x = 0; x < image->width; ++x) {
      if (h.bits == 24) {
        const uint8_t* p = row + 3 * static_cast<size_t>(x);
        out[x] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      } else {
        out[x] = palette[PaletteIndex(row, x, h.bits)];
      }
    }
  }
  return image;
}

std::unique_ptr<ZQX_AlphaBitmap> ZQX_DecodeAlphaBMP(std::span<const uint8_t> file) {
  ZQX_ByteReader in(file);
  BmpHeader h;
  if (!ReadBmpHeader(in, h) || h.bits != 8) return nullptr;
  // The palette is skipped: the index value is the alpha value.
  const std::span<const uint8_t> rows = BmpRows(file, h);
  if (rows.empty()) return nullptr;
  auto image = std::make_unique<ZQX_AlphaBitmap>();
  image->width = static_cast<uint32_t>(h.width);
  image->height = static_cast<uint32_t>(h.height);
  image->alpha.resize(static_cast<size_t>(image->width) * image->height);
  for (uint32_t y = 0; y < image->height; ++y) {
    const uint8_t* row = rows.data() + static_cast<size_t>(y) * h.row_bytes;
    std::copy(row, row + image->width, image->alpha.begin() + static_cast<size_t>(image->height - 1 - y) * image->width);
  }
  return image;
}

std::unique_ptr<ZQX_Bitmap> ZQX_DecodeTGA(std::span<const uint8_t> file) {
  constexpr size_t kHeaderBytes = 18;
  if (file.size() < kHeaderBytes) return nullptr;
  // Only uncompressed true-colour images. The pixels follow the header directly: an image ID or
  // a colour map is not skipped, and the origin bit is not consulted (bottom row first).
  if (file[2] != 2) return nullptr;
  const uint32_t width = Le16(&file[12]);
  const uint32_t height = Le16(&file[14]);
  const uint8_t depth = file[16];
  size_t bytes_per_pixel;
  if (depth == 15 || depth == 16)
    bytes_per_pixel = 2;
  else if (depth == 32)
    bytes_per_pixel = 4;
  else
    return nullptr;
  if (!ZQX_ImageSizeAcceptable(width, height)) return nullptr;
  const size_t row_bytes = width * bytes_per_pixel;
  if (row_bytes * height > file.size() - kHeaderBytes) return nullptr;

  auto image = std::make_unique<ZQX_Bitmap>();
  image->width = width;
  image->height = height;
  image->pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = file.data() + kHeaderBytes + static_cast<size_t>(y) * row_bytes;
    uint32_t* out = image->pixels.data() + static_cast<size_t>(height - 1 - y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      if (bytes_per_pixel == 4) {
        out[x] = Le32(row + 4 * static_cast<size_t>(x));  // 0xAARRGGBB as stored, alpha included
      } else {
        // 5-bit red, green, blue in bits 10-14, 5-9, 0-4; bit 15 ignored; alpha 0.
        const uint32_t v = Le16(row + 2 * static_cast<size_t>(x));
        out[x] = (((v >> 10) & 31u) << 19) | (((v >> 5) & 31u) << 11) | ((v & 31u) << 3);
      }
    }
  }
  return image;
}

std::unique_ptr<ZQX_Bitmap> ZQX_LoadBMP(const std::string& path) { return LoadWith(path, &ZQX_DecodeBMP); }
std::unique_ptr<ZQX_Bitmap> ZQX_LoadTGA(const std::string& path) { return LoadWith(path, &ZQX_DecodeTGA); }
std::unique_ptr<ZQX_Bitmap> ZQX_LoadJPG(const std::string& path) { return LoadWith(path, &ZQX_DecodeJPG); }
std::unique_ptr<ZQX_AlphaBitmap> ZQX_LoadAlphaBMP(const std::string& path) {
  return LoadWith(path, &ZQX_DecodeAlphaBMP);
}

std::unique_ptr<ZQX_Bitmap> ZQX_LoadImage(const std::string& path) {
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  if (strcasecmp(ext.c_str(), "bmp") == 0) return ZQX_LoadBMP(path);
  if (strcasecmp(ext.c_str(), "jpg") == 0) return ZQX_LoadJPG(path);
  if (strcasecmp(ext.c_str(), "tga") == 0) return ZQX_LoadTGA(path);
  return nullptr;
}

void ZQX_ApplyAlphaMap(ZQX_Bitmap& colour, ZQX_AlphaBitmap& alpha) {
  const size_t count = static_cast<size_t>(colour.width) * colour.height;
  if (colour.pixels.size() < count) return;  // not a whole image: nothing to combine
  if (alpha.width != colour.width || alpha.height != colour.height ||
      alpha.alpha.size() < static_cast<size_t>(alpha.width) * alpha.height) {
    // Nearest sample; source positions accumulate by repeated addition of the step, as floats.
    std::vector<uint8_t> resampled(count, 0);
    if (alpha.width > 0 && alpha.height > 0 &&
        alpha.alpha.size() >= static_cast<size_t>(alpha.width) * alpha.height) {
      const float step_x = static_cast<float>(alpha.width) / static_cast<float>(colour.width);
      const float step_y = static_cast<float>(alpha.height) / static_cast<float>(colour.height);
      float sy = 0.0f;
      for (uint32_t r = 0; r < colour.height; ++r, sy += step_y) {
        const uint32_t row = std::min(static_cast<uint32_t>(sy), alpha.height - 1);
        float sx = 0.0f;
        for (uint32_t c = 0; c < colour.width; ++c, sx += step_x) {
          const uint32_t column = std::min(static_cast<uint32_t>(sx), alpha.width - 1);
          resampled[static_cast<size_t>(r) * colour.width + c] = alpha.alpha[static_cast<size_t>(row) * alpha.width + column];
        }
      }
    }
    alpha.alpha = std::move(resampled);
    alpha.width = colour.width;
    alpha.height = colour.height;
  }
  for (size_t i = 0; i < count; ++i) colour.pixels[i] = (colour.pixels[i] & 0x00ffffffu) | (static_cast<uint32_t>(alpha.alpha[i]) << 24);
}
