// CSprite: a textured screen-space quad, the drawing object of every 2D layer. One image (from a
// file relative to the current directory, or from an image file held in memory) drawn with a
// scale, a rotation about a centre, a position and a colour that modulates it.
// Textures of the same image are shared between sprites (texture_cache.h).
// Depends on: platform/d3d, platform/d3dx (textures, sprite), platform/os (paths), script (diagnostics),
// texture_cache.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/d3d/device.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/sprite.h"
#include "platform/d3dx/texture.h"
#include "sprites/sprite_transform.h"
#include "sprites/texture_cache.h"

class CSprite {
 public:
  CSprite(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
  CSprite(const CSprite&) = delete;
  CSprite& operator=(const CSprite&) = delete;

  // Releases the sprite, then the texture.
  virtual ~CSprite();
  // Image from a file named relative to the current directory, default creation parameters.
  // A file that cannot be decoded still counts as loaded: the sprite then draws nothing.
  virtual HRESULT LoadFromFile(const char* fileName, IDirect3DDevice8* device);
  virtual HRESULT LoadFromFileEx(const char* fileName, IDirect3DDevice8* device, UINT width, UINT height,
                                 UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                 DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette);
  // Image from an image file held in memory (not raw pixels); the caller keeps the bytes.
  virtual HRESULT LoadFromMemory(const void* data, UINT size, IDirect3DDevice8* device);
  virtual HRESULT LoadFromMemoryEx(const void* data, UINT size, IDirect3DDevice8* device, UINT width, UINT height,
                                   UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                   DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette);
  // Image held in memory under a source name ("pak:<archive>@<location>", ...): when a sprite
  // already holds the texture of that source it is shared and read is not called; otherwise read
  // gives the image file's bytes, needed only until the texture exists. Always 0, like the loads
  // above; an image that cannot be decoded draws nothing (its caller reports it, see OverBudget).
  HRESULT LoadShared(const std::string& source, IDirect3DDevice8* device,
                     const std::function<std::span<const uint8_t>()>& read);
  // Draws the whole image: scale, then rotation about the centre, then the position; every texel
  // multiplied by the colour. E_FAIL before a load; 0 without drawing while invisible.
  virtual HRESULT Draw();
  virtual void SetColor(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
  virtual void SetRotation(float angle);
  virtual void SetRotationCenter(float x, float y);
  virtual float fGetRotation();
  virtual void AddRotation(float delta);
  virtual void SetPosition(float x, float y);
  virtual float fGetPositionX();
  virtual float fGetPositionY();
  virtual void AddPosition(float dx, float dy);
  virtual float RadToDeg(float radians);
  virtual float DegToRad(float degrees);
  virtual void SetScale(float x, float y);
  virtual void SetScaleX(float x);
  virtual void SetScaleY(float y);
  virtual float fGetScaleX();
  virtual float fGetScaleY();
  virtual void AddScale(float dx, float dy);
  virtual void AddScaleX(float dx);
  virtual void AddScaleY(float dy);
  virtual void SetVisible(bool visible);
  virtual bool bGetVisible();
  virtual void SetLoaded(bool loaded);
  virtual bool bGetLoaded();

  // The texture, borrowed (null when the image could not be decoded).
  IDirect3DTexture8* Texture() const { return texture_.get(); }
  // Whether the last load was refused because the texture would pass the texture memory bound.
  bool OverBudget() const { return overBudget_; }
  D3DCOLOR lGetColor() const { return color_; }

 private:
  // Releases what a previous load made, so a second load starts clean.
  void ReleaseImage();
  // Tells the author when a file load left the sprite without a texture: missing, or refused with
  // the reason its loader noted (undecodable, past the texture memory bound).
  void ReportFileLoad(const char* fileName, IDirect3DDevice8* device) const;
  // The texture of an image file, shared with every sprite holding the same file and parameters.
  void LoadFileTexture(const char* path, IDirect3DDevice8* device, const sprites::TextureParams& params,
                       D3DXIMAGE_INFO* info, PALETTEENTRY* palette);
  // Forms "<current directory>\<file name>" in a 512-byte path; false when it does not fit.
  static bool FormPath(const char* fileName, char (&path)[512]);

  Ref<ID3DXSprite> sprite_;
  Ref<IDirect3DTexture8> texture_;
  SpriteTransform transform_;
  D3DCOLOR color_;
  bool loaded_ = false;
  bool overBudget_ = false;  // the last load was refused for texture memory
};
