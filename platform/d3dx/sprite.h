// The sprite helper: draws a texture (or a rectangle of it) as a screen-space quad with a scale,
// a rotation about a centre and a translation, its texels multiplied by a colour (alpha included)
// and alpha-blended over the frame.
// Depends on: platform/d3d/device.h, platform/d3dx/math.h.
#pragma once
#include "platform/d3d/device.h"
#include "platform/d3dx/math.h"

// One copy of a layered sprite draw: the arguments of Draw that vary from copy to copy.
struct D3DXSPRITECOPY {
  D3DXVECTOR2 scaling, rotationCenter;
  float rotation;
  D3DXVECTOR2 translation;
  D3DCOLOR color;
};

class ID3DXSprite : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
  // Saves the device states the sprite changes and sets its own; End puts every one of them back.
  virtual HRESULT Begin() = 0;
  // Draws srcRect of texture level 0 (null: the whole level) with the corner transform
  //   q = ((p * scaling) - center) * Rz(rotation) + center + translation
  // for each local corner p in pixels, where Rz turns a positive angle clockwise on screen (y
  // down). Null scaling, center or translation mean (1,1), (0,0), (0,0). Outside Begin/End the
  // draw brackets itself with its own Begin and End.
  virtual HRESULT Draw(IDirect3DTexture8* texture, const RECT* srcRect, const D3DXVECTOR2* scaling,
                       const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                       D3DCOLOR color) = 0;
  virtual HRESULT End() = 0;
  // Beyond the original interface: the pixels of count Draw calls of the whole of texture level
  // 0, copy i drawn with copies[i], in order, each over the ones before; the device draws them
  // together as layered quads (its lean path where the states allow). Brackets itself like Draw.
  virtual HRESULT DrawCopies(IDirect3DTexture8* texture, const D3DXSPRITECOPY* copies, UINT count) = 0;
};

// Creates a sprite helper for the device.
HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** sprite);
