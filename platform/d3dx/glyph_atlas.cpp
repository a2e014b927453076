// Glyph atlas building with FreeType (see glyph_atlas.h). Glyphs are hinted and rendered with
// grey-level coverage, then packed row by row into a bitmap with one pixel of gap, 256 pixels wide
// or wider for large sizes.
// Depends on: FreeType.
#include "platform/d3dx/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace d3dx {

namespace {

const char* const kFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
    "/usr/share/fonts/truetype",        "/usr/local/share/fonts", "/usr/share/fonts",
};

constexpr int kMinAtlasWidth = 256;
constexpr int kFirstCode = 32;

// Frees the FreeType library and face on every return path.
struct FreeTypeSession {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeSession() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Pixel size of the em square for a requested height.
int EmSize(FT_Face face, int height) {
  if (height < 0) return -height;
  const int cell = face->ascender - face->descender;
  if (cell <= 0) return height;
  return std::max(1, static_cast<int>(double(height) * face->units_per_EM / cell));
}

}  // namespace

std::string FindFontFile(bool bold) {
  const char* name = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  std::error_code error;
  for (const char* folder : kFontFolders) {
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    if (std::filesystem::is_regular_file(path, error)) return path.string();
  }
  return bold ? FindFontFile(false) : std::string();
}

bool BuildGlyphAtlas(const std::string& fontFile, int height, GlyphAtlas* atlas) {
  *atlas = GlyphAtlas{};
  if (height == 0) height = 16;
  FreeTypeSession ft;
  if (fontFile.empty() || FT_Init_FreeType(&ft.library) != 0) return false;
  if (FT_New_Face(ft.library, fontFile.c_str(), 0, &ft.face) != 0) return false;
  const int em = EmSize(ft.face, height);
  if (FT_Set_Pixel_Sizes(ft.face, 0, em) != 0) return false;
  // About sixteen glyphs a row, so large sizes (text drawn onto a scaled output) stay compact.
  int atlasWidth = kMinAtlasWidth;
  while (atlasWidth < em * 16 && atlasWidth < 4096) atlasWidth *= 2;
  const FT_Size_Metrics& metrics = ft.face->size->metrics;
  atlas->ascent = static_cast<int>((metrics.ascender + 32) >> 6);
  atlas->lineHeight = height > 0 ? height : static_cast<int>((metrics.ascender - metrics.descender + 32) >> 6);

  // First pass: render each glyph and keep its bitmap until the atlas size is known.
  std::array<std::vector<uint8_t>, 256> bitmaps;
  int x = 1, y = 1, rowHeight = 0;
  for (int code = kFirstCode; code < 256; ++code) {
    if (FT_Load_Char(ft.face, code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    Glyph& g = atlas->glyphs[code];
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) continue;
    if (int(bitmap.width) + 2 > atlasWidth) continue;  // absurd sizes draw as blanks
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    if (x + g.width + 1 > atlasWidth) {
      x = 1;
      y += rowHeight + 1;
      rowHeight = 0;
    }
    g.atlasX = x;
    g.atlasY = y;
    x += g.width + 1;
    rowHeight = std::max(rowHeight, g.height);
    std::vector<uint8_t>& copy = bitmaps[code];
    copy.resize(size_t(g.width) * g.height);
    for (int row = 0; row < g.height; ++row)
      std::memcpy(copy.data() + size_t(row) * g.width, bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, g.width);
  }
  // Hinting can push glyphs a pixel beyond the font's rounded metrics: place the baseline so that
  // every ASCII glyph lies inside the line (text then fits its measured rectangle).
  int above = 0, below = 0;
  for (int code = kFirstCode; code < 127; ++code) {
    const Glyph& g = atlas->glyphs[code];
    if (g.height == 0) continue;
    above = std::max(above, g.top);
    below = std::max(below, g.height - g.top);
  }
  if (height < 0) atlas->lineHeight = std::max(atlas->lineHeight, above + below);
  atlas->ascent = std::clamp(atlas->ascent, above, std::max(above, atlas->lineHeight - below));
  atlas->width = atlasWidth;
  atlas->height = y + rowHeight + 1;
  atlas->coverage.assign(size_t(atlas->width) * atlas->height, 0);
  for (int code = kFirstCode; code < 256; ++code) {
    const Glyph& g = atlas->glyphs[code];
    for (int row = 0; row < g.height; ++row)
      std::memcpy(&atlas->coverage[size_t(g.atlasY + row) * atlas->width + g.atlasX],
                  bitmaps[code].data() + size_t(row) * g.width, g.width);
  }
  return true;
}

}  // namespace d3dx
