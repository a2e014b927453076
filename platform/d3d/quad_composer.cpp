// Layered quads composed on the CPU (see quad_composer.h). Four pixels are worked at once, a
// channel in each 16-bit lane: every intermediate value of the filter and the blend stays below
// 65,536, so the lanes never overflow. The work is built twice, for processors with 256-bit
// vectors and for the rest, and the program takes the one its processor runs.
#include "platform/d3d/quad_composer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace d3d {

namespace {

#define COMPOSER_INLINE [[gnu::always_inline]] inline

using Lanes = uint16_t __attribute__((vector_size(32)));  // four pixels, B G R A each
using Bytes = uint8_t __attribute__((vector_size(16)));
using Texels = uint32_t __attribute__((vector_size(16)));
using TexelPairs = uint32_t __attribute__((vector_size(32)));  // four texels and their right neighbours
using PairLoads = uint64_t __attribute__((vector_size(32)));
constexpr int kLanePixels = 4;

COMPOSER_INLINE Lanes Widen(const void* pixels) {
  Bytes b;
  std::memcpy(&b, pixels, sizeof b);
  return __builtin_convertvector(b, Lanes);
}

COMPOSER_INLINE Lanes Widen(const Texels& texels) { return __builtin_convertvector(std::bit_cast<Bytes>(texels), Lanes); }

COMPOSER_INLINE void Narrow(const Lanes& lanes, void* pixels) {
  const Bytes b = __builtin_convertvector(lanes, Bytes);
  std::memcpy(pixels, &b, sizeof b);
}

// a * b / 255 rounded to nearest, for 8-bit a and b.
COMPOSER_INLINE Lanes MulNorm(const Lanes& a, const Lanes& b) {
  const Lanes t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// a + (b - a) * w / 256 rounded to nearest, for 8-bit a and b and a weight w of 0 to 255.
COMPOSER_INLINE Lanes Lerp(const Lanes& a, const Lanes& b, const Lanes& w) { return (a * (256 - w) + b * w + 128) >> 8; }

// Where the filter reads for one pixel centre along one axis: its first texel (clamped to the
// edges: -1 before the first texel, size - 1 after the last, whose spare neighbours repeat the
// edge) and the weight of the second.
struct Tap {
  int texel;
  uint16_t weight;
};

// The tap at a centre between edges e0 and e1 whose texture coordinates are t0 and t1, on an axis
// of `size` texels: the position in 1/256 of a texel, rounded, half a texel back (texel centres
// lie at half texels).
COMPOSER_INLINE Tap TapAt(float centre, float e0, float e1, float t0, float t1, int size) {
  const float t = t0 + (centre - e0) / (e1 - e0) * (t1 - t0);
  // Past the edges every position reads the edge texel, so the position is held near them; a
  // coordinate range beyond the float range (no number) reads the first.
  const float unclamped = t * static_cast<float>(size) - 0.5f;
  const float position = std::isnan(unclamped) ? -2.0f : std::clamp(unclamped, -2.0f, static_cast<float>(size) + 1.0f);
  const long fixed = std::lround(position * 256.0f);
  const long texel = fixed >= 0 ? fixed / 256 : -((255 - fixed) / 256);  // floor
  return Tap{std::clamp<int>(static_cast<int>(texel), -1, size - 1), static_cast<uint16_t>(fixed - texel * 256)};
}

// What one quad needs while it is drawn: its column taps and the texture rows filtered across.
struct QuadScratch {
  std::vector<int> pairs;        // each drawn column's first texel in its row with spares, padded to whole lanes
  std::vector<uint16_t> weights; // the columns' weights, one for each channel
  std::vector<uint8_t> rows[2];  // two filtered texture rows, B G R A a pixel
  int rowOf[2] = {-2, -2};       // the texture row each holds (-1 is the top edge repeated)
};

// Texture row j (clamped to the image) filtered across at the quad's columns, kept in a slot that
// does not hold row `keep`.
COMPOSER_INLINE const uint8_t* FilteredRow(QuadScratch& s, const TexelImage& image, int j, int keep) {
  for (int slot = 0; slot < 2; ++slot)
    if (s.rowOf[slot] == j) return s.rows[slot].data();
  const int slot = s.rowOf[0] == keep ? 1 : 0;
  s.rowOf[slot] = j;
  uint8_t* out = s.rows[slot].data();
  const uint32_t* row = image.texels + static_cast<size_t>(std::clamp(j, 0, image.height - 1)) * image.stride;
  const Texels alpha = Texels{} + (image.opaque ? 0xFF000000u : 0u);
  for (size_t c = 0; c * kLanePixels < s.pairs.size(); ++c) {
    const int* pair = &s.pairs[c * kLanePixels];
    uint64_t p[kLanePixels];
    for (int i = 0; i < kLanePixels; ++i) std::memcpy(&p[i], row + pair[i], 8);
    const PairLoads loads = {p[0], p[1], p[2], p[3]};
    const auto both = std::bit_cast<TexelPairs>(loads);
    const Texels first = __builtin_shufflevector(both, both, 0, 2, 4, 6) | alpha;
    const Texels second = __builtin_shufflevector(both, both, 1, 3, 5, 7) | alpha;
    Lanes weight;
    std::memcpy(&weight, &s.weights[c * kLanePixels * 4], sizeof weight);
    Narrow(Lerp(Widen(first), Widen(second), weight), out + c * sizeof(Bytes));
  }
  return out;
}

COMPOSER_INLINE void ComposeQuad(const ComposedQuad& q, const TexelImage& image, const TargetRegion& target,
                                 QuadScratch& s) {
  PixelSpan xs = CoveredColumns(q.x0, q.x1), ys = CoveredRows(q.y0, q.y1);
  xs = {std::max(xs.first, target.left), std::min(xs.last, target.left + target.width)};
  ys = {std::max(ys.first, target.top), std::min(ys.last, target.top + target.height)};
  if (xs.first >= xs.last || ys.first >= ys.last) return;

  const int drawn = xs.last - xs.first, chunks = (drawn + kLanePixels - 1) / kLanePixels;
  s.pairs.resize(size_t(chunks) * kLanePixels);
  s.weights.resize(size_t(chunks) * kLanePixels * 4);
  for (int i = 0; i < chunks * kLanePixels; ++i) {
    const int x = xs.first + std::min(i, drawn - 1);  // the padding repeats the last column
    const Tap tap = TapAt(static_cast<float>(x) + 0.5f, q.x0, q.x1, q.u0, q.u1, image.width);
    s.pairs[i] = tap.texel + 1;
    std::fill_n(&s.weights[size_t(i) * 4], 4, tap.weight);
  }
  for (std::vector<uint8_t>& row : s.rows) row.resize(size_t(chunks) * sizeof(Bytes));
  s.rowOf[0] = s.rowOf[1] = -2;

  uint32_t pixel[kLanePixels];
  std::fill(pixel, pixel + kLanePixels, q.color);
  const Lanes color = Widen(pixel);
  // The texel at the row's weight, times the colour, blended over four pixels of the target.
  const auto blend = [&](const uint8_t* top, const uint8_t* bottom, const Lanes& weight, void* pixels) {
    const Lanes texel = Lerp(Widen(top), Widen(bottom), weight);
    const Lanes source = MulNorm(texel, color);
    const Lanes alpha =
        __builtin_shufflevector(source, source, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const Lanes blended = MulNorm(source, alpha) + MulNorm(Widen(pixels), 255 - alpha);
    Narrow(blended < 255 ? blended : 255, pixels);
  };
  const int whole = drawn / kLanePixels;
  for (int y = ys.first; y < ys.last; ++y) {
    const Tap tap = TapAt(static_cast<float>(y) + 0.5f, q.y0, q.y1, q.v0, q.v1, image.height);
    const uint8_t* top = FilteredRow(s, image, tap.texel, tap.texel + 1);
    const uint8_t* bottom = FilteredRow(s, image, tap.texel + 1, tap.texel);
    const Lanes weight = Lanes{} + tap.weight;
    uint32_t* out = target.pixels + size_t(y - target.top) * target.width + (xs.first - target.left);
    for (int c = 0; c < whole; ++c)
      blend(top + c * sizeof(Bytes), bottom + c * sizeof(Bytes), weight, out + c * kLanePixels);
    if (whole < chunks) {  // the last pixels, fewer than four
      const int rest = drawn - whole * kLanePixels;
      uint32_t last[kLanePixels] = {};
      std::memcpy(last, out + whole * kLanePixels, rest * sizeof(uint32_t));
      blend(top + whole * sizeof(Bytes), bottom + whole * sizeof(Bytes), weight, last);
      std::memcpy(out + whole * kLanePixels, last, rest * sizeof(uint32_t));
    }
  }
}

long Snapped(float edge) { return std::lrint(std::clamp(edge, -1.0e6f, 1.0e6f) * 256.0f); }

// The first pixel whose centre, x * 256 + 128 in 1/256 of a pixel, lies at or after `edge`
// (after it when `onEdgeOut`).
int FirstCentreFrom(long edge, bool onEdgeOut) {
  const long d = edge - 128 + (onEdgeOut ? 1 : 0);
  return static_cast<int>(d >= 0 ? (d + 255) / 256 : -(-d / 256));
}

}  // namespace

PixelSpan CoveredColumns(float left, float right) {
  return PixelSpan{FirstCentreFrom(Snapped(left), false), FirstCentreFrom(Snapped(right), false)};
}

PixelSpan CoveredRows(float top, float bottom) {
  return PixelSpan{FirstCentreFrom(Snapped(top), true), FirstCentreFrom(Snapped(bottom), true)};
}

namespace {

// Every quad over one band of the target's rows.
__attribute__((target_clones("avx2", "default"))) void ComposeBand(const ComposedQuad* quads, size_t count,
                                                                     const TexelImage& image, TargetRegion band) {
  QuadScratch scratch;
  for (size_t i = 0; i < count; ++i) ComposeQuad(quads[i], image, band, scratch);
}

}  // namespace

void ComposeQuads(const ComposedQuad* quads, size_t count, const TexelImage& image, const TargetRegion& target,
                  int threads) {
  if (!image.texels || image.width <= 0 || image.height <= 0 || image.stride < image.width + 2) return;
  for (int y = 0; y < image.height; ++y) {  // the spare texels repeat the row's edges
    uint32_t* row = image.texels + static_cast<size_t>(y) * image.stride;
    row[0] = row[1];
    row[image.width + 1] = row[image.width];
  }
  // Bands of rows, one a thread: no pixel is in two bands, so they are composed side by side.
  const int bands = std::clamp(threads, 1, std::max(1, target.height));
  const auto band = [&](int b) {
    const int top = target.height * b / bands, bottom = target.height * (b + 1) / bands;
    return TargetRegion{target.pixels + size_t(top) * target.width, target.left, target.top + top, target.width,
                        bottom - top};
  };
  std::vector<std::thread> helpers;
  for (int b = 1; b < bands; ++b) {
    try {
      helpers.emplace_back(ComposeBand, quads, count, std::cref(image), band(b));
    } catch (const std::system_error&) {  // no thread to be had: this one composes the band
      ComposeBand(quads, count, image, band(b));
    }
  }
  ComposeBand(quads, count, image, band(0));
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace d3d
