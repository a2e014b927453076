// Layered quads composed on the CPU: upright textured quads drawn one over another, each texel
// read with bilinear filtering from the texture's first level, multiplied by the quad's colour
// and blended over the target by its alpha, in the arithmetic of the GL rasterizer that runs on
// the CPU (filter weights of 8 bits rounded from the texel position, each 8-bit product rounded
// to nearest), so the pixels are those of its separate draws (within one level where a texture
// coordinate falls on a rounding edge). On such a device it is several times cheaper than the
// draws: along a row of an upright quad the texture coordinate follows x alone and down a column
// y alone, so filter positions and weights are worked out once per column and once per row, and a
// texture row filtered across serves every output row that lies between the same two texture rows.
// Depends on: nothing but the standard library.
#pragma once
#include <cstddef>
#include <cstdint>

namespace d3d {

// One quad in window pixels: pixel (x, y) has its centre at (x + 0.5, y + 0.5), rows top first.
struct ComposedQuad {
  float x0, y0, x1, y1;  // left, top, right and bottom edge
  float u0, v0, u1, v1;  // texture coordinates at the left and top, right and bottom edges
  uint32_t color;        // 0xAARRGGBB, multiplying the texel
};

// The texture's first level: height rows of `stride` texels 0xAARRGGBB, top first. Texel (x, y)
// is texels[y * stride + 1 + x]: each row keeps one spare texel before its first and one after its
// last, where the composer repeats the edge texels so that the filter reads both neighbours in one
// load. An opaque image reads alpha as 255.
struct TexelImage {
  uint32_t* texels;
  int width, height, stride;
  bool opaque;
};

// A rectangle of the target held in memory: height rows of width pixels 0xAARRGGBB, its top-left
// pixel at window position (left, top).
struct TargetRegion {
  uint32_t* pixels;
  int left, top, width, height;
};

// The columns or rows [first, last) whose pixel centres lie inside a quad's edges, by the
// rasterizer's rule: edges snapped to 1/256 of a pixel; a centre on the left edge is inside and
// one on the right edge outside; as the rasterizer counts rows from the bottom, a centre on the
// bottom edge is inside and one on the top edge outside.
struct PixelSpan {
  int first, last;
};
PixelSpan CoveredColumns(float left, float right);
PixelSpan CoveredRows(float top, float bottom);

// Draws the quads in order over the region; what a quad covers outside the region is not drawn.
// The region's rows are shared out among `threads` threads, the calling one among them.
void ComposeQuads(const ComposedQuad* quads, size_t count, const TexelImage& image, const TargetRegion& target,
                  int threads = 1);

}  // namespace d3d
