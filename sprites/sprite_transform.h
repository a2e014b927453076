// What the two screen quads (CSprite, CZipSprite) share: the transform they are drawn with (scale,
// rotation about a centre, position, visibility) as one plain value, the angle conversions of
// their interface, and the one way a quad is drawn.
// Depends on: platform/d3d, platform/d3dx (math, sprite).
#pragma once
#include "platform/d3d/device.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/sprite.h"

struct SpriteTransform {
  D3DXVECTOR2 scale{1.0f, 1.0f};
  D3DXVECTOR2 rotationCenter{0.0f, 0.0f};
  float rotation = 0.0f;  // radians, clockwise on screen
  D3DXVECTOR2 position{0.0f, 0.0f};
  bool visible = true;
};

// Adds (dx, dy) to a position or a scale.
inline void Offset(D3DXVECTOR2& v, float dx, float dy) {
  v.x += dx;
  v.y += dy;
}

// Radians to degrees and back, with the factors the sprite classes have always used (single
// precision values of 180/pi and pi/180, multiplied in double).
float SpriteRadToDeg(float radians);
float SpriteDegToRad(float degrees);

// Draws the whole texture with the transform: scale, then rotation about the centre, then the
// position; every texel multiplied by color. Draws nothing without a sprite helper or a texture;
// visibility is the caller's rule.
void DrawQuad(ID3DXSprite* sprite, IDirect3DTexture8* texture, const SpriteTransform& transform, D3DCOLOR color);
