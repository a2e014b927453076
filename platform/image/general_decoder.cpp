// BMP, TGA and the other formats stb_image reads (binary PPM has its own decoder): decoded to
// R, G, B, A by stb_image and turned into B, G, R, A. stb_image has no signature for TGA, so anything it accepts
// that is not a BMP counts as TGA when its header fits the TGA layout, else as Other.
// Depends on: stb_image (the system's library build).
#include <stb_image.h>

#include <cstdlib>

#include "platform/image/image.h"

namespace image {

namespace {

bool IsBmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

// TGA image types: colour-mapped, true-colour, grey, each plain (1-3) or run-length (9-11).
bool LooksLikeTga(const uint8_t* data, size_t size) {
  if (size < 18) return false;
  const uint8_t type = data[2];
  return (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
}

FileFormat Classify(const uint8_t* data, size_t size) {
  if (IsBmp(data, size)) return FileFormat::Bmp;
  return LooksLikeTga(data, size) ? FileFormat::Tga : FileFormat::Other;
}

bool Fits(size_t size) { return size > 0 && size <= static_cast<size_t>(INT32_MAX); }

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Whether the data can hold the pixels its header claims. stb_image fills what a truncated file
// lacks, so a short file would otherwise decode as a large image of garbage. BMP (stb reads no
// run-length BMP) and plain TGA store every pixel; run-length TGA spends at least a count byte
// and a pixel on 128 pixels; the other formats are held to a ratio no image coding beats.
bool DataHoldsPixels(const uint8_t* data, size_t size, FileFormat format, int64_t width, int64_t height) {
  if (format == FileFormat::Bmp && size >= 30) {
    const uint32_t header = Le16(data + 14);
    const uint32_t bits = header == 12 ? Le16(data + 24) : Le16(data + 28);
    return (uint64_t(width) * (bits ? bits : 1) + 7) / 8 * uint64_t(height) <= size;
  }
  if (format == FileFormat::Tga) {
    const uint64_t bytesPerPixel = (data[16] + 7u) / 8u ? (data[16] + 7u) / 8u : 1;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    return data[2] >= 9 ? (pixels + 127) / 128 * (1 + bytesPerPixel) <= size : pixels * bytesPerPixel <= size;
  }
  return DataCanHold(size, width, height, 4096);
}

}  // namespace

bool ReadGeneralInfo(const uint8_t* data, size_t size, Info* info) {
  if (!data || !Fits(size)) return false;
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) return false;
  const FileFormat format = Classify(data, size);
  if (!SizeAcceptable(width, height) || !DataHoldsPixels(data, size, format, width, height)) return false;
  info->width = width;
  info->height = height;
  info->format = format;
  info->hasAlpha = channels == 2 || channels == 4;
  return true;
}

bool DecodeGeneral(const uint8_t* data, size_t size, Image* out) {
  *out = Image{};
  Info info;
  if (!ReadGeneralInfo(data, size, &info)) return false;
  int width = 0, height = 0, channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4);
  if (!rgba) return false;
  if (width != info.width || height != info.height) {
    stbi_image_free(rgba);
    return false;
  }
  out->pixels.resize(static_cast<size_t>(width) * height);
  const stbi_uc* p = rgba;
  for (uint32_t& pixel : out->pixels) {
    pixel = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    p += 4;
  }
  stbi_image_free(rgba);
  out->width = width;
  out->height = height;
  out->format = info.format;
  out->hasAlpha = info.hasAlpha;
  return true;
}

}  // namespace image
