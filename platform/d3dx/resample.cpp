// Colour key and separable resampling of ARGB images (see resample.h). Each axis gets a table of
// source taps and weights; a horizontal pass into floats is followed by a vertical pass.
// Depends on: platform/d3dx/resample.h, platform/d3dx/texture.h (filter values).
#include "platform/d3dx/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3dx/texture.h"

namespace d3dx {

namespace {

struct Tap {
  int source;
  float weight;
};
// Taps of output index i live in taps[first[i] .. first[i + 1]).
struct AxisTaps {
  std::vector<int> first;
  std::vector<Tap> taps;
};

enum class Kernel { Point, Smooth };

AxisTaps BuildAxis(int srcSize, int dstSize, Kernel kernel) {
  AxisTaps axis;
  axis.first.reserve(dstSize + 1);
  const double scale = double(srcSize) / dstSize;
  for (int i = 0; i < dstSize; ++i) {
    axis.first.push_back(static_cast<int>(axis.taps.size()));
    if (srcSize == dstSize) {
      axis.taps.push_back({i, 1.0f});
    } else if (kernel == Kernel::Point) {
      axis.taps.push_back({std::min(srcSize - 1, static_cast<int>((i + 0.5) * scale)), 1.0f});
    } else if (srcSize > dstSize) {
      // Area average: output i covers [i * scale, (i + 1) * scale) of the source.
      const double begin = i * scale, end = (i + 1) * scale;
      for (int j = static_cast<int>(begin); j < srcSize && j < end; ++j) {
        const double overlap = std::min<double>(end, j + 1) - std::max<double>(begin, j);
        if (overlap > 0) axis.taps.push_back({j, static_cast<float>(overlap / scale)});
      }
    } else {
      // Linear interpolation between the two nearest source centres, clamped at the edges.
      const double x = (i + 0.5) * scale - 0.5;
      const int j = static_cast<int>(std::floor(x));
      const float f = static_cast<float>(x - j);
      axis.taps.push_back({std::clamp(j, 0, srcSize - 1), 1.0f - f});
      axis.taps.push_back({std::clamp(j + 1, 0, srcSize - 1), f});
    }
  }
  axis.first.push_back(static_cast<int>(axis.taps.size()));
  return axis;
}

uint32_t Pack(const float* c) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const int v = static_cast<int>(std::clamp(c[k], 0.0f, 255.0f) + 0.5f);
    out |= uint32_t(v) << (8 * k);
  }
  return out;
}

void PlaceTopLeft(const uint32_t* src, int sw, int sh, int srcStride, uint32_t* dst, int dw, int dh) {
  const int w = std::min(sw, dw), h = std::min(sh, dh);
  if (w < dw || h < dh) std::fill(dst, dst + size_t(dw) * dh, 0u);
  for (int y = 0; y < h; ++y) std::memcpy(dst + size_t(y) * dw, src + size_t(y) * srcStride, size_t(w) * 4);
}

// Exact halving on both axes (every mip level of an even-sized image): each output pixel is the
// rounded average of a 2x2 block, per channel.
void Halve(const uint32_t* src, int srcStride, uint32_t* dst, int dw, int dh) {
  for (int y = 0; y < dh; ++y) {
    const uint32_t* a = src + size_t(2 * y) * srcStride;
    const uint32_t* b = a + srcStride;
    uint32_t* out = dst + size_t(y) * dw;
    for (int x = 0; x < dw; ++x) {
      const uint32_t p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
      // Two channels at a time in 16-bit lanes: the sums of four bytes fit.
      const uint32_t evens = (p0 & 0x00ff00ff) + (p1 & 0x00ff00ff) + (p2 & 0x00ff00ff) + (p3 & 0x00ff00ff) + 0x00020002;
      const uint32_t odds = ((p0 >> 8) & 0x00ff00ff) + ((p1 >> 8) & 0x00ff00ff) + ((p2 >> 8) & 0x00ff00ff) +
                            ((p3 >> 8) & 0x00ff00ff) + 0x00020002;
      out[x] = ((evens >> 2) & 0x00ff00ff) | (((odds >> 2) & 0x00ff00ff) << 8);
    }
  }
}

}  // namespace

void ApplyColorKey(uint32_t* pixels, size_t count, D3DCOLOR key) {
  if (key == 0) return;
  for (size_t i = 0; i < count; ++i)
    if (pixels[i] == key) pixels[i] = 0;
}

void Resample(const uint32_t* src, int sw, int sh, int srcStride, uint32_t* dst, int dw, int dh, DWORD filter) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  const DWORD kind = filter & 0xff;
  if (kind == D3DX_FILTER_NONE || (sw == dw && sh == dh)) {
    PlaceTopLeft(src, sw, sh, srcStride, dst, dw, dh);
    return;
  }
  const Kernel kernel = kind == D3DX_FILTER_POINT ? Kernel::Point : Kernel::Smooth;
  if (kernel == Kernel::Smooth && sw == 2 * dw && sh == 2 * dh) {
    Halve(src, srcStride, dst, dw, dh);
    return;
  }
  const AxisTaps xs = BuildAxis(sw, dw, kernel);
  const AxisTaps ys = BuildAxis(sh, dh, kernel);
  // Horizontal pass: sh rows of dw pixels, four float channels (B, G, R, A) each.
  std::vector<float> rows(size_t(sh) * dw * 4, 0.0f);
  for (int y = 0; y < sh; ++y) {
    const uint32_t* in = src + size_t(y) * srcStride;
    float* out = rows.data() + size_t(y) * dw * 4;
    for (int x = 0; x < dw; ++x, out += 4)
      for (int t = xs.first[x]; t < xs.first[x + 1]; ++t) {
        const uint32_t p = in[xs.taps[t].source];
        const float w = xs.taps[t].weight;
        for (int k = 0; k < 4; ++k) out[k] += w * float((p >> (8 * k)) & 0xff);
      }
  }
  // Vertical pass.
  std::vector<float> acc(size_t(dw) * 4);
  for (int y = 0; y < dh; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (int t = ys.first[y]; t < ys.first[y + 1]; ++t) {
      const float* in = rows.data() + size_t(ys.taps[t].source) * dw * 4;
      const float w = ys.taps[t].weight;
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += w * in[i];
    }
    for (int x = 0; x < dw; ++x) dst[size_t(y) * dw + x] = Pack(&acc[size_t(x) * 4]);
  }
}

}  // namespace d3dx
