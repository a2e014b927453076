// Image file decoding for textures made from files: PNG, JPEG, BMP, TGA, binary PPM/PGM (and the
// few other formats the general decoder reads) from a memory span into 32-bit pixels, top row
// first, bytes B, G, R, A in memory (a little-endian 0xAARRGGBB word per pixel), never premultiplied.
// Depends on: libpng, libjpeg-turbo, stb_image, platform/os (the image-size setting).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {

enum class FileFormat { Unknown, Png, Jpeg, Bmp, Tga, Ppm, Other };

// What a file header says, read without decoding the pixels.
struct Info {
  int width = 0;
  int height = 0;
  FileFormat format = FileFormat::Unknown;
  bool hasAlpha = false;  // an alpha channel or a transparent colour (PNG tRNS)
};

// A decoded image. Empty (width 0) after a failed decode.
struct Image {
  int width = 0;
  int height = 0;
  FileFormat format = FileFormat::Unknown;
  bool hasAlpha = false;
  std::vector<uint32_t> pixels;  // width * height words 0xAARRGGBB, row 0 first
  explicit operator bool() const { return width > 0 && height > 0; }
};

// Largest side the decoders accept; the largest pixel count is the setting DEMO_MAX_IMAGE_PIXELS.
// Bigger headers are treated as damage.
constexpr int kMaxSide = 16384;

// The format told by the first bytes: PNG and JPEG signatures, "BM"; anything else the general
// decoder recognises is Tga or Other; Unknown when nothing reads it.
FileFormat DetectFormat(const uint8_t* data, size_t size);

// Reads size, format and alpha from the header. Returns false for data no decoder accepts.
bool ReadInfo(const uint8_t* data, size_t size, Info* info);

// Decodes a whole file image. Returns false and leaves out empty on any failure; damaged or
// truncated data never reads outside the span.
bool Decode(const uint8_t* data, size_t size, Image* out);

// The individual decoders behind Decode (same contract).
bool DecodePng(const uint8_t* data, size_t size, Image* out);
bool DecodeJpeg(const uint8_t* data, size_t size, Image* out);
bool DecodeGeneral(const uint8_t* data, size_t size, Image* out);  // BMP, TGA and others
bool DecodePnm(const uint8_t* data, size_t size, Image* out);      // binary PPM and PGM
bool ReadPngInfo(const uint8_t* data, size_t size, Info* info);
bool ReadJpegInfo(const uint8_t* data, size_t size, Info* info);
bool ReadGeneralInfo(const uint8_t* data, size_t size, Info* info);
bool ReadPnmInfo(const uint8_t* data, size_t size, Info* info);

// Whether the data starts like a binary PPM or PGM ("P6" or "P5"): such data is read by our own
// decoder alone, which refuses a header it cannot read, and never handed to the general decoder.
bool IsPnm(const uint8_t* data, size_t size);

// True when a header's size is one the decoders accept.
bool SizeAcceptable(int64_t width, int64_t height);

// True when size bytes of data can hold width x height pixels, given the fewest bytes the format
// can spend on pixelsPerByte pixels (a format's best compression): a header that claims more is
// damage, refused before anything of the image's size is allocated.
inline bool DataCanHold(size_t size, int64_t width, int64_t height, int64_t pixelsPerByte) {
  return uint64_t(width) * uint64_t(height) / uint64_t(pixelsPerByte) <= size;
}

}  // namespace image
