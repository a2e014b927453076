// The CPU composer of layered quads on hand-worked cases: which pixel centres an edge takes, the
// filter's weights and the blend's rounding, the band split, and coordinates past the float range.
#include "platform/d3d/quad_composer.h"

#include <gtest/gtest.h>

#include <vector>

namespace d3d {
namespace {

TEST(QuadComposer, EdgesTakeTheRasterizersPixelCentres) {
  const struct {
    float e0, e1;
    PixelSpan columns, rows;
  } cases[] = {
      {0.5f, 2.5f, {0, 2}, {1, 3}},         // centres on both edges: left and bottom in, right and top out
      {0.4f, 2.6f, {0, 3}, {0, 3}},         // edges between centres
      {0.5f + 1.0f / 1024, 2.5f, {0, 2}, {1, 3}},  // a quarter of a subpixel snaps back onto the centre
      {0.5f + 1.0f / 256, 2.5f, {1, 2}, {1, 3}},   // a whole subpixel past it does not
      {-3.0f, -1.0f, {-3, -1}, {-3, -1}},   // left of the target
      {1.2f, 1.4f, {1, 1}, {1, 1}},         // between two centres: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.e0 << " to " << c.e1);
    const PixelSpan columns = CoveredColumns(c.e0, c.e1), rows = CoveredRows(c.e0, c.e1);
    EXPECT_EQ(columns.first, c.columns.first);
    EXPECT_EQ(columns.last, c.columns.last);
    EXPECT_EQ(rows.first, c.rows.first);
    EXPECT_EQ(rows.last, c.rows.last);
  }
}

// A black and a white texel stretched over four pixels at half alpha onto transparent black.
// Centres 0.5 to 3.5 read the texture at 1/256 positions -64, 64, 192 and 320 (half a texel back
// from u * 2 * 256): the edge black, 64/256 and 192/256 of the way to white (64 and 191 after
// rounding), and the edge white. Each is then blended at alpha 128: round(c * 128 / 255).
TEST(QuadComposer, FiltersAndBlendsWithTheRasterizersRounding) {
  std::vector<uint32_t> texels = {0, 0xFF000000u, 0xFFFFFFFFu, 0};  // one row, with its spare texels
  const TexelImage image{texels.data(), 2, 1, 4, false};
  const ComposedQuad quad{0.0f, 0.0f, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0x80FFFFFFu};
  for (int threads : {1, 3}) {
    std::vector<uint32_t> target(4, 0);
    ComposeQuads(&quad, 1, image, TargetRegion{target.data(), 0, 0, 4, 1}, threads);
    EXPECT_EQ(target, (std::vector<uint32_t>{0x40000000u, 0x40202020u, 0x40606060u, 0x40808080u})) << threads;
  }
}

// Rows shared out among threads give the rows of one thread; a region away from the window's
// origin takes the quad's pixels at their window places.
TEST(QuadComposer, BandsAndRegionsComposeTheSamePixels) {
  std::vector<uint32_t> texels(size_t(7) * 5);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x0A1B2C3Du);
  const TexelImage image{texels.data(), 5, 5, 7, true};
  const ComposedQuad quads[] = {{-3.3f, -2.1f, 40.7f, 35.2f, 0.0f, 0.0f, 1.0f, 1.0f, 0x60FFFFFFu},
                                {2.5f, 1.5f, 30.5f, 20.5f, 0.1f, 0.2f, 0.9f, 0.7f, 0xC080FF40u}};
  std::vector<uint32_t> whole(size_t(32) * 24, 0x80203040u);
  ComposeQuads(quads, 2, image, TargetRegion{whole.data(), 0, 0, 32, 24}, 1);
  std::vector<uint32_t> banded(whole.size(), 0x80203040u);
  ComposeQuads(quads, 2, image, TargetRegion{banded.data(), 0, 0, 32, 24}, 5);
  EXPECT_EQ(banded, whole);
  std::vector<uint32_t> part(size_t(10) * 6, 0x80203040u);
  ComposeQuads(quads, 2, image, TargetRegion{part.data(), 20, 15, 10, 6}, 2);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(part[y * 10 + x], whole[(15 + y) * 32 + 20 + x]) << x << ", " << y;
}

// Texture coordinates whose range passes the float range read an edge texel.
TEST(QuadComposer, CoordinatesPastTheFloatRangeReadAnEdgeTexel) {
  std::vector<uint32_t> texels = {0, 0xFF102030u, 0xFF405060u, 0};
  const TexelImage image{texels.data(), 2, 1, 4, false};
  const ComposedQuad quad{0.0f, 0.0f, 8.0f, 2.0f, -3.0e38f, 0.0f, 3.0e38f, 1.0f, 0xFFFFFFFFu};
  std::vector<uint32_t> target(16, 0);
  ComposeQuads(&quad, 1, image, TargetRegion{target.data(), 0, 0, 8, 2});
  for (uint32_t pixel : target) EXPECT_TRUE(pixel == 0xFF102030u || pixel == 0xFF405060u) << std::hex << pixel;
}

}  // namespace
}  // namespace d3d
