// Rasterising a font once into an atlas: one coverage bitmap holding every glyph of the Latin-1
// range, with each glyph's place in it and its metrics in whole pixels.
// Depends on: FreeType.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx {

struct Glyph {
  int atlasX = 0, atlasY = 0;    // top-left of the bitmap in the atlas
  int width = 0, height = 0;     // bitmap size (0 for blanks)
  int left = 0, top = 0;         // bitmap offset from the pen: right of it, above the baseline
  int advance = 0;               // pen movement
};

struct GlyphAtlas {
  int width = 0, height = 0;
  std::vector<uint8_t> coverage;  // width * height, row 0 first
  std::array<Glyph, 256> glyphs{};
  int ascent = 0;      // baseline below the line's top
  int lineHeight = 0;  // distance between lines
};

// The first readable DejaVu Sans file (bold or regular) among the standard font folders; empty
// when none exists.
std::string FindFontFile(bool bold);

// Rasterises codes 32-255 of the font file at the given height (see LOGFONT::lfHeight). Returns
// false when FreeType cannot read the file.
bool BuildGlyphAtlas(const std::string& fontFile, int height, GlyphAtlas* atlas);

}  // namespace d3dx
