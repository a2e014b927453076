// The debug overlay's font (see debug_font.h).
#include "host/debug_font.h"

CFont::~CFont() = default;

HRESULT CFont::Create(IDirect3DDevice8* device, HFONT font, D3DCOLOR color) {
  font_.reset();
  D3DXCreateFont(device, font, font_.put());
  color_ = color;
  created_ = true;
  return 0;
}

HRESULT CFont::Print(const char* text, int x, int y) {
  if (!created_) return E_FAIL;
  if (!font_) return 0;
  RECT rect{x, y, 0, 0};
  font_->Begin();
  font_->DrawTextA(text, -1, &rect, DT_CALCRECT, color_);
  const HRESULT height = font_->DrawTextA(text, -1, &rect, format_, color_);
  font_->End();
  return height;
}

CFont::TextSize CFont::Extent(const char* text) {
  TextSize size;
  if (!font_) return size;
  RECT rect{0, 0, 0, 0};
  font_->DrawTextA(text, -1, &rect, DT_CALCRECT, color_);
  size.width = rect.right - rect.left;
  size.height = rect.bottom - rect.top;
  return size;
}
