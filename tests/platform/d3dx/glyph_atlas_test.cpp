// The glyph atlas: the font is found, and every printable ASCII glyph fits the line, so text
// drawn into its measured rectangle loses no ascender or descender to clipping.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/d3dx/glyph_atlas.h"

namespace {

TEST(GlyphAtlas, AsciiGlyphsFitTheLine) {
  for (bool bold : {false, true})
    for (int height : {16, 12, 24, 0, -16}) {
      SCOPED_TRACE(::testing::Message() << "bold " << bold << " height " << height);
      d3dx::GlyphAtlas atlas;
      ASSERT_TRUE(d3dx::BuildGlyphAtlas(d3dx::FindFontFile(bold), height, &atlas));
      // A positive height is the line's; a negative one is the em size, which the line exceeds.
      if (height >= 0) EXPECT_EQ(atlas.lineHeight, height > 0 ? height : 16);
      else EXPECT_GT(atlas.lineHeight, -height);
      int above = 0, below = 0;
      for (int c = 33; c < 127; ++c) {
        const d3dx::Glyph& g = atlas.glyphs[c];
        EXPECT_GT(g.height, 0) << char(c);
        EXPECT_GT(g.advance, 0) << char(c);
        EXPECT_LE(g.atlasX + g.width, atlas.width);
        EXPECT_LE(g.atlasY + g.height, atlas.height);
        above = std::max(above, g.top);
        below = std::max(below, g.height - g.top);
      }
      EXPECT_LE(above, atlas.ascent);
      EXPECT_LE(atlas.ascent + below, atlas.lineHeight);
      EXPECT_GT(atlas.glyphs[' '].advance, 0);
      EXPECT_EQ(atlas.glyphs[' '].height, 0);
    }
}

TEST(GlyphAtlas, MissingFontFileFails) {
  d3dx::GlyphAtlas atlas;
  EXPECT_FALSE(d3dx::BuildGlyphAtlas("", 16, &atlas));
  EXPECT_FALSE(d3dx::BuildGlyphAtlas("no-such-font.ttf", 16, &atlas));
}

}  // namespace
