// JPEG decoding for engine textures: three-channel files only (grey-scale files are refused),
// decoded as YCbCr into 8-bit R, G, B and turned into 0x00RRGGBB pixels. A file that ends early,
// that claims more pixels than its data can hold, or that the JPEG library cannot read gives no
// image. Depends on libjpeg.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "engine/image_loaders.h"

namespace {

// Error handling: a fatal library error jumps back to the decoder; a premature end of the data
// (which the library only warns about, filling the rest with grey) is remembered as a failure.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  bool truncated;
};

void OnFatalError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrors*>(cinfo->err)->truncated = true;
}

// Decodes into rgb (width × height × 3 bytes), which the caller owns so no object with a
// destructor lives in this frame across the error jump. Returns false for a refused or damaged file.
bool DecodeRgb(const uint8_t* data, size_t size, std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = OnFatalError;
  errors.mgr.emit_message = OnMessage;
  errors.truncated = false;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  // The header alone may claim any size: the size must be acceptable and the data able to hold it
  // before the library or this decoder allocates for it.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || cinfo.num_components != 3 ||
      !ZQX_ImageSizeAcceptable(cinfo.image_width, cinfo.image_height) ||
      size < ZQX_JpegMinimumBytes(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The three channels are taken as YCbCr, output as R, G, B without row padding.
  cinfo.jpeg_color_space = JCS_YCbCr;
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  width = cinfo.output_width;
  height = cinfo.output_height;
  rgb.resize(static_cast<size_t>(width) * height * 3);
  while (cinfo.output_scanline < cinfo.output_height && !errors.truncated) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(cinfo.output_scanline) * width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (errors.truncated) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return !errors.truncated;
}

}  // namespace

std::unique_ptr<ZQX_Bitmap> ZQX_DecodeJPG(std::span<const uint8_t> file) {
  if (file.empty()) return nullptr;
  std::vector<uint8_t> rgb;
  uint32_t width = 0, height = 0;
  if (!DecodeRgb(file.data(), file.size(), rgb, width, height)) return nullptr;
  auto image = std::make_unique<ZQX_Bitmap>();
  image->width = width;
  image->height = height;
  image->pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < image->pixels.size(); ++i) {
    const uint8_t* p = &rgb[3 * i];
    image->pixels[i] = (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  }
  return image;
}
