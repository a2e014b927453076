// Saving a surface to an image file: an uncompressed bottom-up 24-bit BMP.
// Depends on: platform/d3d/device.h, platform/d3dx/texture.h (file formats, palette entries).
#pragma once
#include "platform/d3d/device.h"
#include "platform/d3dx/texture.h"

// Writes rect of a lockable surface (null: the whole surface) to path as a 24-bit BI_RGB BMP with
// a 54-byte header and rows padded to 4 bytes, bottom row first. Only D3DXIFF_BMP is written. The
// file appears whole or not at all: it is written beside the target and renamed into place.
HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface8* surface,
                               const PALETTEENTRY* palette, const RECT* rect);
