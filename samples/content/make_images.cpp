// Draws the sample show's images into a folder: PNG layers with alpha, a JPEG background, the
// frame overlay, the load screen, an archive image, animation frames, the radial zoom's picture and
// the shader effect's textures, all computed here so the repository holds no binary content.
// Usage: demo-mkimages FOLDER
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"
#include "tools/content/file_output.h"
#include "tools/content/image_files.h"

namespace {

struct Image {
  int width, height;
  std::vector<uint8_t> rgba;  // R, G, B, A per pixel, top row first
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// The image as 0xAARRGGBB words, top row first.
std::vector<uint32_t> Pixels(const Image& image) {
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* p = &image.rgba[i * 4];
    pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return pixels;
}

// False for an image that could not be encoded (no bytes) as well as for a file not written.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return !bytes.empty() && content::WriteWholeFile(path, bytes.data(), bytes.size());
}

bool WritePng(const std::string& path, const Image& image) {
  return WriteBytes(path, fixtures::PngRgba(image.width, image.height, Pixels(image)));
}

// Opaque: the alpha bytes are not written.
bool WriteJpeg(const std::string& path, const Image& image) {
  return WriteBytes(path, fixtures::Jpeg(image.width, image.height, Pixels(image), 90));
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// A glowing ring, transparent outside.
Image Ring(int size, double r, double g, double b) {
  Image image(size, size);
  const double c = (size - 1) / 2.0, radius = size * 0.36, width = size * 0.08;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c);
      const double glow = std::exp(-std::pow((d - radius) / width, 2));
      uint8_t* p = image.At(x, y);
      p[0] = Clamp(r * 255), p[1] = Clamp(g * 255), p[2] = Clamp(b * 255), p[3] = Clamp(glow * 255);
    }
  return image;
}

// A banner: horizontal colour sweep with soft edges and diagonal bands.
Image Banner(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double edge = std::min({u, 1 - u, v, 1 - v}) * 8;
      const double band = 0.75 + 0.25 * std::sin((x + y) * 0.15);
      uint8_t* p = image.At(x, y);
      p[0] = Clamp(255 * (0.5 + 0.5 * std::sin(6.28 * u)) * band);
      p[1] = Clamp(255 * (0.5 + 0.5 * std::sin(6.28 * u + 2.1)) * band);
      p[2] = Clamp(255 * (0.5 + 0.5 * std::sin(6.28 * u + 4.2)) * band);
      p[3] = Clamp(255 * std::min(1.0, edge));
    }
  return image;
}

// The load screen: a dark vertical gradient with the banner in the middle, written as a JPEG: an
// opaque picture that decodes in about a millisecond, so the first picture of the show comes at
// once (as a PNG it took three times as long to inflate).
Image LoadScreen(int width, int height) {
  Image image(width, height);
  Image banner = Banner(width / 2, height / 6);
  const int bx = (width - banner.width) / 2, by = (height - banner.height) / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.At(x, y);
      const double v = static_cast<double>(y) / height;
      p[0] = Clamp(10 + 20 * v), p[1] = Clamp(12 + 16 * v), p[2] = Clamp(30 + 40 * v), p[3] = 255;
      const int u = x - bx, w = y - by;
      if (u >= 0 && u < banner.width && w >= 0 && w < banner.height) {
        const uint8_t* b = banner.At(u, w);
        const int a = b[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((b[c] * a + p[c] * (255 - a)) / 255);
      }
    }
  return image;
}

// An opaque background: a dark radial gradient with a faint grid.
Image Background(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double d = std::hypot(x - width / 2.0, y - height / 2.0) / width;
      const bool grid = x % 40 == 0 || y % 40 == 0;
      uint8_t* p = image.At(x, y);
      p[0] = Clamp(20 + 40 * (1 - d) + (grid ? 18 : 0));
      p[1] = Clamp(10 + 30 * (1 - d) + (grid ? 18 : 0));
      p[2] = Clamp(40 + 90 * (1 - d) + (grid ? 24 : 0));
      p[3] = 255;
    }
  return image;
}

// The frame overlay: an opaque rounded frame around a transparent window.
Image Frame(int width, int height) {
  Image image(width, height);
  const int border = 18;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int d = std::min({x, y, width - 1 - x, height - 1 - y});
      uint8_t* p = image.At(x, y);
      const double shade = d < border ? 0.55 + 0.45 * std::sin(3.14159 * d / border) : 0;
      p[0] = Clamp(40 * shade), p[1] = Clamp(50 * shade), p[2] = Clamp(70 * shade);
      p[3] = d < border ? 255 : d < border + 6 ? Clamp(255 * (border + 6 - d) / 6.0) : 0;
    }
  return image;
}

// A five-pointed star with a soft edge.
Image Star(int size) {
  Image image(size, size);
  const double c = (size - 1) / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double angle = std::atan2(y - c, x - c), d = std::hypot(x - c, y - c) / c;
      const double limit = 0.55 + 0.4 * std::pow(std::abs(std::cos(2.5 * angle)), 3);
      uint8_t* p = image.At(x, y);
      p[0] = 255, p[1] = Clamp(230 - 120 * d), p[2] = Clamp(120 - 100 * d);
      p[3] = Clamp((limit - d) * 20 * 255);
    }
  return image;
}

// Frame k of 8 of a pulsing ball: its size and hue change with k.
Image Ball(int size, int k) {
  Image image(size, size);
  const double c = (size - 1) / 2.0, phase = 6.28318 * k / 8;
  const double radius = size * (0.36 + 0.08 * std::sin(phase));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x - c, y - c), light = std::hypot(x - c * 0.7, y - c * 0.7) / size;
      uint8_t* p = image.At(x, y);
      p[0] = Clamp(255 * (0.6 + 0.4 * std::sin(phase)) * (1.2 - light));
      p[1] = Clamp(255 * (0.5 + 0.4 * std::sin(phase + 2.1)) * (1.2 - light));
      p[2] = Clamp(255 * (0.6 + 0.4 * std::sin(phase + 4.2)) * (1.2 - light));
      p[3] = Clamp((radius - d) * 255);
    }
  return image;
}

// An overlay that darkens the corners and leaves the middle clear.
Image Vignette(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = (x - width / 2.0) / (width / 2.0), v = (y - height / 2.0) / (height / 2.0);
      const double d = std::sqrt(u * u + v * v);
      uint8_t* p = image.At(x, y);
      p[0] = 10, p[1] = 0, p[2] = 30;
      p[3] = Clamp((d - 0.75) * 400);
    }
  return image;
}

// The radial zoom's picture: 1024 x 768, the effect's screen. Rays and rings around (400, 300),
// the middle of the show's 800 x 600 screen, in colours that turn with the angle.
Image Burst(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double angle = std::atan2(y - 300.0, x - 400.0), d = std::hypot(x - 400.0, y - 300.0);
      const double rays = std::pow(0.5 + 0.5 * std::sin(12 * angle), 4);
      const double rings = 0.5 + 0.5 * std::sin(d / 11.0);
      const double light = std::max(0.15, rays * 0.8 + rings * 0.35) * (0.4 + 0.6 * std::exp(-d / 420.0));
      uint8_t* p = image.At(x, y);
      p[0] = Clamp(255 * light * (0.6 + 0.4 * std::sin(angle)));
      p[1] = Clamp(255 * light * (0.5 + 0.4 * std::sin(angle + 2.1)));
      p[2] = Clamp(255 * light * (0.7 + 0.3 * std::sin(angle + 4.2)));
      p[3] = 255;
    }
  return image;
}

// The shader effect's surface: upright stripes in warm colours with thin dark lines, so a twist
// shows as helices.
Image Stripes(int size) {
  Image image(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int band = x * 6 / size;
      const bool line = x % (size / 6) < 3 || y % (size / 8) < 2;
      const double shade = line ? 0.25 : 0.85 + 0.15 * std::sin(y * 0.1);
      uint8_t* p = image.At(x, y);
      p[0] = Clamp(255 * shade * (band % 2 ? 1.0 : 0.95));
      p[1] = Clamp(255 * shade * (band % 2 ? 0.55 : 0.8));
      p[2] = Clamp(255 * shade * (band % 3 ? 0.2 : 0.5));
      p[3] = 255;
    }
  return image;
}

// The shader effect's shading ramp, read across by the shader's light intensity between u 0.25
// (unlit) and 0.75 (fully lit): black with falling alpha darkens the surface, then white with
// rising alpha adds a highlight.
Image ShadeRamp(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double light = std::clamp(((x + 0.5) / width - 0.25) * 2.0, 0.0, 1.0);
      const bool highlight = light > 0.8;
      uint8_t* p = image.At(x, y);
      p[0] = p[1] = p[2] = highlight ? 255 : 0;
      p[3] = Clamp(255 * (highlight ? (light - 0.8) / 0.2 * 0.55 : 0.9 * (1.0 - light / 0.8)));
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const char usage[] = "usage: demo-mkimages FOLDER\n";
  if (frontend::AnswerHelpOrVersion({"demo-mkimages", usage}, frontend::Arguments(argc, argv), std::cout)) return 0;
  if (argc != 2) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = WriteJpeg(dir + "/back.jpg", Background(800, 600)) &&
                  WritePng(dir + "/banner.png", Banner(320, 80)) &&
                  WritePng(dir + "/ring.png", Ring(128, 1.0, 0.8, 0.3)) &&
                  WritePng(dir + "/ring2.png", Ring(96, 0.3, 0.8, 1.0)) &&
                  WritePng(dir + "/kadr.png", Frame(800, 600)) && WriteJpeg(dir + "/start.jpg", LoadScreen(800, 600)) &&
                  WritePng(dir + "/star.png", Star(96)) && WritePng(dir + "/vignette.png", Vignette(800, 600)) &&
                  WriteJpeg(dir + "/zoom.jpg", Burst(1024, 768)) && WritePng(dir + "/stripes.png", Stripes(256)) &&
                  WritePng(dir + "/shade.png", ShadeRamp(64, 4));
  for (int k = 0; ok && k < 8; ++k)
    if (!WritePng(dir + "/ball" + std::to_string(k) + ".png", Ball(64, k))) ok = false;
  if (!ok) std::fprintf(stderr, "demo-mkimages: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
