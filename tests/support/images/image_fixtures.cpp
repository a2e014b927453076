// Writers for the image files the tests decode (see image_fixtures.h).
#include "tests/support/images/image_fixtures.h"

#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace fixtures {

namespace {

std::vector<uint8_t> WritePng(png_image* png, const void* buffer, const void* colormap) {
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(png, nullptr, &size, 0, buffer, 0, colormap)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(png, out.data(), &size, 0, buffer, 0, colormap)) return {};
  out.resize(size);
  return out;
}

png_image NewPng(int width, int height, png_uint_32 format) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = format;
  return png;
}

std::vector<uint8_t> WriteJpeg(int width, int height, const uint8_t* samples, int components, J_COLOR_SPACE space,
                               int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + size_t(cinfo.next_scanline) * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = v & 0xff;
  out[at + 1] = (v >> 8) & 0xff;
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xffff);
  Put16(out, at + 2, v >> 16);
}

}  // namespace

std::vector<uint8_t> PngRgba(int width, int height, const std::vector<uint32_t>& pixels) {
  png_image png = NewPng(width, height, PNG_FORMAT_BGRA);
  return WritePng(&png, pixels.data(), nullptr);
}

std::vector<uint8_t> PngRgb(int width, int height, const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> bgr;
  for (uint32_t p : pixels) {
    bgr.push_back(p & 0xff);
    bgr.push_back((p >> 8) & 0xff);
    bgr.push_back((p >> 16) & 0xff);
  }
  png_image png = NewPng(width, height, PNG_FORMAT_BGR);
  return WritePng(&png, bgr.data(), nullptr);
}

std::vector<uint8_t> PngGrey(int width, int height, const std::vector<uint8_t>& levels) {
  png_image png = NewPng(width, height, PNG_FORMAT_GRAY);
  return WritePng(&png, levels.data(), nullptr);
}

std::vector<uint8_t> PngPalette(int width, int height, const std::vector<uint8_t>& indices,
                                const std::vector<uint32_t>& palette) {
  png_image png = NewPng(width, height, PNG_FORMAT_BGRA_COLORMAP);
  png.colormap_entries = static_cast<png_uint_32>(palette.size());
  return WritePng(&png, indices.data(), palette.data());
}

std::vector<uint8_t> Jpeg(int width, int height, const std::vector<uint32_t>& pixels, int quality) {
  std::vector<uint8_t> rgb;
  for (uint32_t p : pixels) {
    rgb.push_back((p >> 16) & 0xff);
    rgb.push_back((p >> 8) & 0xff);
    rgb.push_back(p & 0xff);
  }
  return WriteJpeg(width, height, rgb.data(), 3, JCS_RGB, quality);
}

std::vector<uint8_t> JpegGrey(int width, int height, const std::vector<uint8_t>& levels, int quality) {
  return WriteJpeg(width, height, levels.data(), 1, JCS_GRAYSCALE, quality);
}

// An uncompressed bottom-up BMP; fillRow writes the bytes of image row y (0 the top row).
static std::vector<uint8_t> Bmp(int width, int height, int bits, const std::vector<uint32_t>& palette,
                         const std::function<void(uint8_t* row, int y)>& fillRow) {
  const int bytes = bits / 8;
  const size_t row = (size_t(width) * bytes + 3) & ~size_t(3);
  const size_t offset = 54 + palette.size() * 4;
  std::vector<uint8_t> out(offset + row * height, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(out.size()));
  Put32(out, 10, static_cast<uint32_t>(offset));
  Put32(out, 14, 40);
  Put32(out, 18, width);
  Put32(out, 22, height);
  Put16(out, 26, 1);
  Put16(out, 28, bits);
  Put32(out, 34, static_cast<uint32_t>(row * height));
  for (size_t i = 0; i < palette.size(); ++i) Put32(out, 54 + i * 4, palette[i]);
  for (int y = 0; y < height; ++y) fillRow(out.data() + offset + row * (height - 1 - y), y);
  return out;
}

std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
  return Bmp(width, height, 24, {}, [&](uint8_t* dst, int y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      dst[x * 3] = p & 0xff;
      dst[x * 3 + 1] = (p >> 8) & 0xff;
      dst[x * 3 + 2] = (p >> 16) & 0xff;
    }
  });
}

std::vector<uint8_t> Bmp8Grey(int width, int height, const std::vector<uint8_t>& levels) {
  std::vector<uint32_t> greys(256);
  for (uint32_t i = 0; i < 256; ++i) greys[i] = i * 0x010101u;
  return Bmp(width, height, 8, greys, [&](uint8_t* dst, int y) {
    for (int x = 0; x < width; ++x) dst[x] = levels[size_t(y) * width + x];
  });
}

std::vector<uint8_t> Tga(int width, int height, const std::vector<uint32_t>& pixels, int bits) {
  const int bytes = bits / 8;
  std::vector<uint8_t> out(18 + size_t(width) * height * bytes, 0);
  out[2] = 2;
  Put16(out, 12, width);
  Put16(out, 14, height);
  out[16] = static_cast<uint8_t>(bits);
  out[17] = bits == 32 ? 8 : 0;  // alpha bits; origin bottom-left
  for (int y = 0; y < height; ++y) {
    uint8_t* dst = out.data() + 18 + size_t(height - 1 - y) * width * bytes;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * width + x];
      for (int i = 0; i < bytes; ++i) dst[x * bytes + i] = (p >> (8 * i)) & 0xff;
    }
  }
  return out;
}

std::vector<uint32_t> Solid(int width, int height, uint32_t argb) {
  return std::vector<uint32_t>(size_t(width) * height, argb);
}

}  // namespace fixtures
