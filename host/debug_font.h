// CFont: the debug overlay's text font, drawn through the helper library's font in one colour.
// Depends on: platform/d3d, platform/d3dx (font).
#pragma once
#include "platform/d3d/device.h"
#include "platform/d3dx/font.h"

class CFont {
 public:
  CFont() = default;
  virtual ~CFont();
  virtual void SetColor(D3DCOLOR color) { color_ = color; }
  virtual D3DCOLOR lGetColor() { return color_; }

  // Releases a font already held, creates the font from the description and stores the colour.
  // Returns 0 whatever the creation gives; a font that failed to create draws nothing.
  HRESULT Create(IDirect3DDevice8* device, HFONT font, D3DCOLOR color);
  // Draws text with its top-left corner at (x, y) of the back buffer, measured first. Returns
  // E_FAIL before Create, otherwise the drawn height (0 when there is no font).
  HRESULT Print(const char* text, int x, int y);
  // Not virtual: the width and height the text takes when printed; 0 x 0 without a font.
  struct TextSize {
    int width = 0, height = 0;
  };
  TextSize Extent(const char* text);

 private:
  D3DCOLOR color_ = 0x80ff0000;
  DWORD format_ = 0;  // left, top
  Ref<ID3DXFont> font_;
  bool created_ = false;
};
