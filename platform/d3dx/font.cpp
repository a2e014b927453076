// The text helper (see font.h): lays out lines from the atlas metrics, clips glyph quads to the
// rectangle on the CPU and draws them in one call with point sampling, so every glyph pixel lands
// on a whole screen pixel. Where the device draws the target's pixels scaled (an output size), a
// second atlas rasterised at the scaled size supplies the glyph images, placed on whole drawn
// pixels, while the layout keeps the unscaled metrics: text measures the same at every scale.
// The vertex array keeps its capacity between draws. Each atlas, and its texels as the texture
// holds them, is made once per process and size; fonts made again (every start-up of a show) lay
// text out with the kept atlas and copy only its texels into their texture.
// Depends on: platform/d3d/device.h, glyph_atlas.h, screen_states.h, object.h.
#include "platform/d3dx/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/d3dx/glyph_atlas.h"
#include "platform/d3dx/object.h"
#include "platform/d3dx/screen_states.h"

namespace {

const LOGFONT kSystemFont = {16, 0, 700, 0, "System"};

// An atlas and its texels as the texture holds them: white, with the glyph coverage as alpha (the
// draw colour modulates both).
struct KeptImages {
  d3dx::GlyphAtlas atlas;
  std::vector<uint32_t> texels;  // atlas.width * atlas.height, row 0 first
};

// The atlas of the bold or the regular font at a height, rasterised on the first request and kept
// for the process: a font made again at a size already seen (each start-up of a show, a restart)
// uses it instead of rasterising the font anew. Null when the font cannot be read.
const KeptImages* KeptAtlas(bool bold, int height) {
  static std::mutex lock;
  static auto* const kept = new std::map<std::pair<bool, int>, KeptImages>;  // never freed
  const std::lock_guard<std::mutex> hold(lock);
  auto found = kept->find({bold, height});
  if (found == kept->end()) {
    KeptImages made;
    if (!d3dx::BuildGlyphAtlas(d3dx::FindFontFile(bold), height, &made.atlas)) return nullptr;
    made.texels.reserve(made.atlas.coverage.size());
    for (uint8_t coverage : made.atlas.coverage) made.texels.push_back(uint32_t{coverage} << 24 | 0x00ffffffu);
    found = kept->emplace(std::make_pair(bold, height), std::move(made)).first;
  }
  return &found->second;
}

class Font final : public d3dx::RefCounted<ID3DXFont> {
 public:
  Font(IDirect3DDevice8* device, const LOGFONT& description) : device_(d3dx::Share(device)), description_(description) {}

  // Rasterises the glyphs and uploads the atlas. False when the font or the texture fails.
  bool Init();

  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = d3dx::Share(device_.get());
    return D3D_OK;
  }
  HRESULT GetLogFont(LOGFONT* description) override {
    if (!description) return D3DERR_INVALIDCALL;
    *description = description_;
    return D3D_OK;
  }
  HRESULT Begin() override {
    if (states_.Applied()) return D3DERR_INVALIDCALL;
    states_.Apply(device_.get(), d3dx::Sampling::Point);
    return D3D_OK;
  }
  HRESULT End() override {
    if (!states_.Applied()) return D3DERR_INVALIDCALL;
    states_.Restore(device_.get());
    return D3D_OK;
  }
  int DrawTextA(const char* text, int count, RECT* rect, DWORD format, D3DCOLOR color) override;

 private:
  ~Font() override { states_.Restore(device_.get()); }

  // Width in pixels of a run of text on one line: the pen's travel, widened where a glyph's ink
  // reaches past it, so the measured rectangle holds every drawn pixel.
  int LineWidth(const char* text, int length) const;
  // Pen start of a line: a first glyph whose ink starts left of the pen is moved right to fit.
  int Lead(const char* text, int length) const;
  // Appends the quads of one line with its top-left pen position, clipped to clip (or not).
  // Glyph images come from `images`, rasterised at `scale` times the layout's size.
  void AddLine(const char* text, int length, int x, int top, const RECT* clip, D3DCOLOR color,
               const d3dx::GlyphAtlas& images, float scale);
  // Points atlas at the kept atlas for `height` and uploads its texels as a texture. False when
  // either fails.
  bool Rasterise(int height, const d3dx::GlyphAtlas** atlas, Ref<IDirect3DTexture8>* texture);
  // The atlas to take glyph images from at the device's current pixel scale (made on first use).
  const d3dx::GlyphAtlas& ImagesFor(float scale, IDirect3DTexture8** texture);

  Ref<IDirect3DDevice8> device_;
  LOGFONT description_;
  const d3dx::GlyphAtlas* atlas_ = nullptr;  // kept for the process (see KeptAtlas)
  Ref<IDirect3DTexture8> texture_;
  float scaledFor_ = 0.0f;  // scale of the scaled atlas, 0 while there is none
  const d3dx::GlyphAtlas* scaledAtlas_ = nullptr;
  Ref<IDirect3DTexture8> scaledTexture_;
  d3dx::ScreenStates states_;
  std::vector<d3dx::ScreenVertex> vertices_;
};

bool Font::Init() {
  if (!Rasterise(description_.lfHeight, &atlas_, &texture_)) return false;
  vertices_.reserve(6 * 128);
  return true;
}

bool Font::Rasterise(int height, const d3dx::GlyphAtlas** atlas, Ref<IDirect3DTexture8>* texture) {
  const KeptImages* kept = KeptAtlas(description_.lfWeight >= 600, height);
  if (!kept) return false;
  *atlas = &kept->atlas;
  const int width = kept->atlas.width, rows = kept->atlas.height;
  if (FAILED(device_->CreateTexture(width, rows, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture->put())))
    return false;
  D3DLOCKED_RECT locked{};
  if (FAILED((*texture)->LockRect(0, &locked, nullptr, 0))) return false;
  const size_t rowBytes = size_t(width) * sizeof(uint32_t);
  for (int y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                kept->texels.data() + size_t(y) * width, rowBytes);
  (*texture)->UnlockRect(0);
  return true;
}

const d3dx::GlyphAtlas& Font::ImagesFor(float scale, IDirect3DTexture8** texture) {
  *texture = texture_.get();
  if (scale == 1.0f) return *atlas_;
  if (scale != scaledFor_) {
    // Made once per scale (an output size is set once, before drawing): nothing per frame.
    scaledFor_ = scale;
    const int height = description_.lfHeight != 0 ? description_.lfHeight : 16;
    const int scaled = static_cast<int>(std::lround(height * scale));
    if (scaled == 0 || !Rasterise(scaled, &scaledAtlas_, &scaledTexture_)) scaledTexture_.reset();
  }
  if (!scaledTexture_) return *atlas_;
  *texture = scaledTexture_.get();
  return *scaledAtlas_;
}

int Font::LineWidth(const char* text, int length) const {
  int pen = Lead(text, length), width = pen;
  for (int i = 0; i < length; ++i) {
    const d3dx::Glyph& g = atlas_->glyphs[static_cast<unsigned char>(text[i])];
    if (g.height > 0) width = std::max(width, pen + g.left + g.width);
    pen += g.advance;
    width = std::max(width, pen);
  }
  return width;
}

int Font::Lead(const char* text, int length) const {
  return length > 0 ? std::max(0, -atlas_->glyphs[static_cast<unsigned char>(text[0])].left) : 0;
}

void Font::AddLine(const char* text, int length, int x, int top, const RECT* clip, D3DCOLOR color,
                   const d3dx::GlyphAtlas& images, float scale) {
  const float invW = 1.0f / images.width, invH = 1.0f / images.height;
  // Drawn pixels (whole ones) of a layout position.
  const auto drawn = [&](LONG v) { return scale == 1.0f ? int(v) : int(std::lround(v * scale)); };
  const int baseline = drawn(top + atlas_->ascent);
  x += Lead(text, length);
  for (int i = 0; i < length; ++i) {
    const unsigned char code = static_cast<unsigned char>(text[i]);
    const d3dx::Glyph& g = images.glyphs[code];
    int x0 = drawn(x) + g.left, y0 = baseline - g.top, x1 = x0 + g.width, y1 = y0 + g.height;
    int ax = g.atlasX, ay = g.atlasY;
    x += atlas_->glyphs[code].advance;
    if (clip) {
      const int cx0 = std::max<int>(x0, drawn(clip->left)), cy0 = std::max<int>(y0, drawn(clip->top));
      const int cx1 = std::min<int>(x1, drawn(clip->right)), cy1 = std::min<int>(y1, drawn(clip->bottom));
      ax += cx0 - x0;
      ay += cy0 - y0;
      x0 = cx0, y0 = cy0, x1 = cx1, y1 = cy1;
    }
    if (x1 <= x0 || y1 <= y0) continue;
    const float u0 = ax * invW, v0 = ay * invH, u1 = (ax + x1 - x0) * invW, v1 = (ay + y1 - y0) * invH;
    // Pixel centres are whole coordinates: quad edges go half a pixel before them (drawn pixels
    // are taken back to the target's pixels, where the device puts them).
    const float fx0 = x0 / scale - 0.5f, fy0 = y0 / scale - 0.5f, fx1 = x1 / scale - 0.5f, fy1 = y1 / scale - 0.5f;
    const d3dx::ScreenVertex tl{fx0, fy0, 0, 1, color, u0, v0}, tr{fx1, fy0, 0, 1, color, u1, v0};
    const d3dx::ScreenVertex bl{fx0, fy1, 0, 1, color, u0, v1}, br{fx1, fy1, 0, 1, color, u1, v1};
    for (const d3dx::ScreenVertex& v : {tl, tr, bl, bl, tr, br}) vertices_.push_back(v);
  }
}

int Font::DrawTextA(const char* text, int count, RECT* rect, DWORD format, D3DCOLOR color) {
  if (!text || !rect) return 0;
  const int length = count < 0 ? static_cast<int>(std::strlen(text)) : count;
  const bool single = (format & DT_SINGLELINE) != 0;

  // Measure: the lines end at '\n' (a '\r' before it is dropped) unless single-line.
  auto lineEnd = [&](int start) {
    int end = start;
    while (end < length && (single || text[end] != '\n')) ++end;
    return end;
  };
  auto visible = [&](int start, int end) { return end > start && text[end - 1] == '\r' ? end - 1 : end; };
  int lines = 0, widest = 0;
  for (int start = 0;; ++lines) {
    const int end = lineEnd(start);
    widest = std::max(widest, LineWidth(text + start, visible(start, end) - start));
    if (end >= length) {
      ++lines;
      break;
    }
    start = end + 1;
  }
  const int textHeight = lines * atlas_->lineHeight;
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }

  int top = rect->top;
  if (format & DT_BOTTOM)
    top = rect->bottom - textHeight;
  else if (format & DT_VCENTER)
    top = rect->top + (rect->bottom - rect->top - textHeight) / 2;
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
  const float scale = device_->PixelScale();
  IDirect3DTexture8* texture = nullptr;
  const d3dx::GlyphAtlas& images = ImagesFor(scale, &texture);
  const float imageScale = &images == atlas_ ? 1.0f : scale;
  vertices_.clear();
  for (int start = 0, y = top;; y += atlas_->lineHeight) {
    const int end = lineEnd(start);
    const int shown = visible(start, end) - start;
    const int width = LineWidth(text + start, shown);
    int x = rect->left;
    if (format & DT_RIGHT)
      x = rect->right - width;
    else if (format & DT_CENTER)
      x = rect->left + (rect->right - rect->left - width) / 2;
    AddLine(text + start, shown, x, y, clip, color, images, imageScale);
    if (end >= length) break;
    start = end + 1;
  }
  if (!vertices_.empty()) {
    const bool own = !states_.Applied();
    if (own) states_.Apply(device_.get(), d3dx::Sampling::Point);
    device_->SetTexture(0, texture);
    device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices_.size() / 3), vertices_.data(),
                             sizeof(d3dx::ScreenVertex));
    if (own) states_.Restore(device_.get());
  }
  return (format & (DT_BOTTOM | DT_VCENTER)) ? top + textHeight - rect->top : textHeight;
}

}  // namespace

const HFONT SYSTEM_FONT = &kSystemFont;

HRESULT D3DXCreateFontIndirect(IDirect3DDevice8* device, const LOGFONT* description, ID3DXFont** result) {
  if (!result) return D3DERR_INVALIDCALL;
  *result = nullptr;
  if (!device || !description) return D3DERR_INVALIDCALL;
  Font* font = new Font(device, *description);
  if (!font->Init()) {
    font->Release();
    return E_FAIL;
  }
  *result = font;
  return D3D_OK;
}

HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** result) {
  return D3DXCreateFontIndirect(device, font, result);
}
