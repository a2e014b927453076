// Binary PPM (P6, colour) and PGM (P5, grey) images: a text header (magic, width, height,
// maxval, with # comments between the numbers), one whitespace byte, then the samples row by row,
// one byte each when maxval is below 256, else two bytes, most significant first. Every sample
// is scaled from 0..maxval to 0..255, rounded to nearest, so 16-bit and low-maxval files keep
// their colours. Opaque.
// Depends on: nothing beyond this folder.
#include <cstdint>

#include "platform/image/image.h"

namespace image {

namespace {

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The header read from the start of a file: where the samples begin and what they hold.
struct PnmHeader {
  int64_t width = 0, height = 0;
  uint32_t maxval = 0;
  int channels = 0;          // 3 for P6, 1 for P5
  int bytesPerSample = 0;    // 1 or 2
  size_t samplesOffset = 0;  // first byte of the raster
};

// Skips whitespace and # comments (to the end of their line) from *pos.
void SkipSpaceAndComments(const uint8_t* data, size_t size, size_t* pos) {
  while (*pos < size) {
    if (IsSpace(data[*pos])) {
      ++*pos;
    } else if (data[*pos] == '#') {
      while (*pos < size && data[*pos] != '\n' && data[*pos] != '\r') ++*pos;
    } else {
      break;
    }
  }
}

// A decimal number at *pos, at most limit; false when there is none or it is larger.
bool ReadNumber(const uint8_t* data, size_t size, size_t* pos, int64_t limit, int64_t* out) {
  SkipSpaceAndComments(data, size, pos);
  int64_t value = 0;
  const size_t start = *pos;
  while (*pos < size && data[*pos] >= '0' && data[*pos] <= '9') {
    value = value * 10 + (data[*pos] - '0');
    if (value > limit) return false;
    ++*pos;
  }
  *out = value;
  return *pos > start;
}

bool ReadHeader(const uint8_t* data, size_t size, PnmHeader* h) {
  if (!data || size < 3 || data[0] != 'P' || (data[1] != '5' && data[1] != '6') || !IsSpace(data[2])) return false;
  h->channels = data[1] == '6' ? 3 : 1;
  size_t pos = 2;
  int64_t maxval = 0;
  if (!ReadNumber(data, size, &pos, kMaxSide, &h->width) || !ReadNumber(data, size, &pos, kMaxSide, &h->height) ||
      !ReadNumber(data, size, &pos, 65535, &maxval) || maxval < 1)
    return false;
  // Exactly one whitespace byte ends the header.
  if (pos >= size || !IsSpace(data[pos])) return false;
  h->maxval = static_cast<uint32_t>(maxval);
  h->bytesPerSample = maxval < 256 ? 1 : 2;
  h->samplesOffset = pos + 1;
  if (!SizeAcceptable(h->width, h->height)) return false;
  const uint64_t needed = uint64_t(h->width) * uint64_t(h->height) * uint64_t(h->channels * h->bytesPerSample);
  return needed <= size - h->samplesOffset;
}

}  // namespace

bool IsPnm(const uint8_t* data, size_t size) {
  return data && size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

bool ReadPnmInfo(const uint8_t* data, size_t size, Info* info) {
  PnmHeader h;
  if (!ReadHeader(data, size, &h)) return false;
  info->width = static_cast<int>(h.width);
  info->height = static_cast<int>(h.height);
  info->format = FileFormat::Ppm;
  info->hasAlpha = false;
  return true;
}

bool DecodePnm(const uint8_t* data, size_t size, Image* out) {
  *out = Image{};
  PnmHeader h;
  if (!ReadHeader(data, size, &h)) return false;
  // The next sample scaled to 8 bits; a sample above maxval counts as maxval.
  const uint8_t* p = data + h.samplesOffset;
  auto sample = [&]() {
    uint32_t v = h.bytesPerSample == 1 ? p[0] : (uint32_t(p[0]) << 8 | p[1]);
    p += h.bytesPerSample;
    if (v > h.maxval) v = h.maxval;
    return (v * 255u + h.maxval / 2u) / h.maxval;
  };
  out->pixels.resize(static_cast<size_t>(h.width * h.height));
  for (uint32_t& pixel : out->pixels) {
    const uint32_t r = sample();
    const uint32_t g = h.channels == 3 ? sample() : r;
    const uint32_t b = h.channels == 3 ? sample() : r;
    pixel = 0xFF000000u | r << 16 | g << 8 | b;
  }
  out->width = static_cast<int>(h.width);
  out->height = static_cast<int>(h.height);
  out->format = FileFormat::Ppm;
  out->hasAlpha = false;
  return true;
}

}  // namespace image
