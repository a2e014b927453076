// Picks the decoder for a file image by its signature and reports header facts.
// Depends on: the decoders of this folder.
#include <cstring>

#include "platform/image/image.h"
#include "platform/os/settings.h"

namespace image {

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

}  // namespace

bool SizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         uint64_t(width) * uint64_t(height) <= os::MaxImagePixels();
}

FileFormat DetectFormat(const uint8_t* data, size_t size) {
  if (!data || size == 0) return FileFormat::Unknown;
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return FileFormat::Png;
  if (StartsWith(data, size, "\xff\xd8\xff", 3)) return FileFormat::Jpeg;
  if (StartsWith(data, size, "BM", 2)) return FileFormat::Bmp;
  Info info;
  if (IsPnm(data, size)) return ReadPnmInfo(data, size, &info) ? FileFormat::Ppm : FileFormat::Unknown;
  if (ReadGeneralInfo(data, size, &info)) return info.format;
  return FileFormat::Unknown;
}

bool ReadInfo(const uint8_t* data, size_t size, Info* info) {
  *info = Info{};
  switch (DetectFormat(data, size)) {
    case FileFormat::Png:
      return ReadPngInfo(data, size, info);
    case FileFormat::Jpeg:
      return ReadJpegInfo(data, size, info);
    case FileFormat::Ppm:
      return ReadPnmInfo(data, size, info);
    case FileFormat::Unknown:
      return false;
    default:
      return ReadGeneralInfo(data, size, info);
  }
}

bool Decode(const uint8_t* data, size_t size, Image* out) {
  *out = Image{};
  switch (DetectFormat(data, size)) {
    case FileFormat::Png:
      return DecodePng(data, size, out);
    case FileFormat::Jpeg:
      return DecodeJpeg(data, size, out);
    case FileFormat::Ppm:
      return DecodePnm(data, size, out);
    case FileFormat::Unknown:
      return false;
    default:
      return DecodeGeneral(data, size, out);
  }
}

}  // namespace image
