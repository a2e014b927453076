// The text helper: a font described by a logical-font record, rasterised once with FreeType from
// DejaVu Sans into a glyph atlas texture, and drawn as alpha-blended quads in a colour. Text is
// single-byte (Latin-1); '\n' starts a new line.
// Depends on: platform/d3d/device.h, FreeType, the DejaVu fonts (fonts-dejavu-core).
#pragma once
#include "platform/d3d/device.h"

// What a font looks like. lfHeight > 0 is the cell height in pixels (the line height); < 0 is the
// character height (the em size); 0 takes 16. lfWeight 600 or more asks for the bold face.
struct LOGFONT {
  LONG lfHeight;
  LONG lfWidth;  // ignored: glyphs keep their natural width
  LONG lfWeight;
  BYTE lfItalic;  // ignored
  char lfFaceName[32];  // ignored: every font is DejaVu Sans
};
// A font handle is the description it was made from.
using HFONT = const LOGFONT*;

// The stock system font: 16-pixel cells, bold.
extern const HFONT SYSTEM_FONT;

// DrawTextA formats.
constexpr DWORD DT_TOP = 0x0;
constexpr DWORD DT_LEFT = 0x0;
constexpr DWORD DT_CENTER = 0x1;
constexpr DWORD DT_RIGHT = 0x2;
constexpr DWORD DT_VCENTER = 0x4;
constexpr DWORD DT_BOTTOM = 0x8;
constexpr DWORD DT_WORDBREAK = 0x10;  // not supported: only '\n' breaks lines
constexpr DWORD DT_SINGLELINE = 0x20;
constexpr DWORD DT_NOCLIP = 0x100;
constexpr DWORD DT_CALCRECT = 0x400;

class ID3DXFont : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  virtual HRESULT GetLogFont(LOGFONT* description) = 0;
  // Saves the device states text drawing changes and sets its own; End puts them back. A draw
  // outside Begin/End does both itself.
  virtual HRESULT Begin() = 0;
  // Draws count bytes of text (-1: up to the terminating zero) into rect in an ARGB colour. Lines
  // are placed by format (left/centre/right, top/vcentre/bottom) and clipped to rect unless
  // DT_NOCLIP. DT_CALCRECT draws nothing and sets rect to the text's extent: right = left + the
  // widest line, bottom = top + the lines' height. Returns the text's height in pixels (with
  // DT_VCENTER or DT_BOTTOM, the offset from rect's top to the text's bottom); 0 on failure.
  virtual int DrawTextA(const char* text, int count, RECT* rect, DWORD format, D3DCOLOR color) = 0;
  virtual HRESULT End() = 0;
};

// Creates a font from a font handle (a description); fails when no font file can be read.
HRESULT D3DXCreateFont(IDirect3DDevice8* device, HFONT font, ID3DXFont** result);
HRESULT D3DXCreateFontIndirect(IDirect3DDevice8* device, const LOGFONT* description, ID3DXFont** result);
