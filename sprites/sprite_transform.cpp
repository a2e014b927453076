// The screen quads' shared transform and drawing (see sprite_transform.h).
#include "sprites/sprite_transform.h"

float SpriteRadToDeg(float radians) { return static_cast<float>(radians * 57.2957763671875); }
float SpriteDegToRad(float degrees) { return static_cast<float>(degrees * 0.01745329238474369); }

void DrawQuad(ID3DXSprite* sprite, IDirect3DTexture8* texture, const SpriteTransform& transform, D3DCOLOR color) {
  if (!sprite || !texture) return;
  sprite->Begin();
  sprite->Draw(texture, nullptr, &transform.scale, &transform.rotationCenter, transform.rotation, &transform.position,
               color);
  sprite->End();
}
