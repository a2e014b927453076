// JPEG decoding through libjpeg-turbo: colour and grey-scale files straight to B, G, R, A with
// opaque alpha; Adobe CMYK files converted by hand. Library errors jump back to the decoder and
// become a failure; warnings (a truncated stream is finished in grey) are silent.
// Depends on: libjpeg-turbo.
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

#include "platform/image/image.h"

namespace image {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
};

void OnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}
void OnMessage(j_common_ptr) {}

// Header facts of an open decompressor.
Info HeaderInfo(const jpeg_decompress_struct& cinfo) {
  Info info;
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  info.format = FileFormat::Jpeg;
  return info;
}

// Reads the header and, with pixels, the whole image. The setjmp frame holds no object with a
// destructor between it and the library, so the jump back is clean.
bool Run(const uint8_t* data, size_t size, Info* info, std::vector<uint32_t>* pixels) {
  if (!data || size == 0) return false;
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.output_message = OnMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      !SizeAcceptable(cinfo.image_width, cinfo.image_height) ||
      // Every 8 x 8 block codes at least one bit, its DC difference.
      !DataCanHold(size, cinfo.image_width, cinfo.image_height, 64 * 8)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  *info = HeaderInfo(cinfo);
  if (!pixels) {
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const size_t width = cinfo.output_width;
  pixels->assign(width * cinfo.output_height, 0);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels->data() + width * cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (cmyk) {
    // Adobe writes CMYK inverted: each channel already holds 255 - ink.
    for (uint32_t& p : *pixels) {
      const uint32_t c = p & 0xff, m = (p >> 8) & 0xff, y = (p >> 16) & 0xff, k = p >> 24;
      const uint32_t r = c * k / 255, g = m * k / 255, b = y * k / 255;
      p = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
  return true;
}

}  // namespace

bool ReadJpegInfo(const uint8_t* data, size_t size, Info* info) {
  return Run(data, size, info, nullptr);
}

bool DecodeJpeg(const uint8_t* data, size_t size, Image* out) {
  *out = Image{};
  Info info;
  std::vector<uint32_t> pixels;
  if (!Run(data, size, &info, &pixels)) return false;
  out->width = info.width;
  out->height = info.height;
  out->format = FileFormat::Jpeg;
  out->hasAlpha = false;
  out->pixels = std::move(pixels);
  return true;
}

}  // namespace image
