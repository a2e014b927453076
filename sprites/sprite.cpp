// The textured screen quad (see sprite.h).
#include "sprites/sprite.h"

#include <unistd.h>

#include <cstdio>

#include "script/diagnostics.h"
#include "sprites/texture_cache.h"

CSprite::CSprite(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue)
    : color_(D3DCOLOR_ARGB(alpha, red, green, blue)) {}

CSprite::~CSprite() { ReleaseImage(); }

void CSprite::ReleaseImage() {
  sprite_.reset();
  if (texture_) {
    texture_.reset();
    sprites::ReleaseUnusedTextures();
  }
}

void CSprite::LoadFileTexture(const char* path, IDirect3DDevice8* device, const sprites::TextureParams& p,
                              D3DXIMAGE_INFO* info, PALETTEENTRY* palette) {
  const std::string key = sprites::TextureKey("file:" + sprites::SourcePath(path), p);
  overBudget_ = false;
  texture_.reset(sprites::SharedTexture(device, key, info, [&](IDirect3DTexture8** made, D3DXIMAGE_INFO* facts) {
    const HRESULT hr = D3DXCreateTextureFromFileExA(device, path, p.width, p.height, p.mipLevels, p.usage, p.format,
                                                    p.pool, p.filter, p.mipFilter, p.colorKey, facts, palette, made);
    overBudget_ = hr == D3DERR_OUTOFVIDEOMEMORY;
    return hr;
  }));
}

HRESULT CSprite::LoadShared(const std::string& source, IDirect3DDevice8* device,
                            const std::function<std::span<const uint8_t>()>& read) {
  ReleaseImage();
  overBudget_ = false;
  const std::string key = sprites::TextureKey(source, sprites::TextureParams{});
  texture_.reset(sprites::SharedTexture(device, key, nullptr, [&](IDirect3DTexture8** made, D3DXIMAGE_INFO* facts) {
    const std::span<const uint8_t> bytes = read();
    if (bytes.empty()) return D3DXERR_INVALIDDATA;
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, facts, nullptr, made);
    overBudget_ = hr == D3DERR_OUTOFVIDEOMEMORY;
    return hr;
  }));
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

bool CSprite::FormPath(const char* fileName, char (&path)[512]) {
  char directory[512];
  if (!getcwd(directory, sizeof directory)) return false;
  const int length = std::snprintf(path, sizeof path, "%s\\%s", directory, fileName);
  return length >= 0 && static_cast<size_t>(length) < sizeof path;
}

void CSprite::ReportFileLoad(const char* fileName, IDirect3DDevice8* device) const {
  if (texture_ || !device || !fileName) return;
  if (script::FileExists(fileName))
    script::ReportUndecodableFile("image file", fileName);
  else
    script::ReportMissingFile("image file", fileName);
}

HRESULT CSprite::LoadFromFile(const char* fileName, IDirect3DDevice8* device) {
  ReleaseImage();
  char path[512];
  if (FormPath(fileName, path)) LoadFileTexture(path, device, sprites::TextureParams{}, nullptr, nullptr);
  ReportFileLoad(fileName, device);
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

HRESULT CSprite::LoadFromFileEx(const char* fileName, IDirect3DDevice8* device, UINT width, UINT height,
                                UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette) {
  ReleaseImage();
  char path[512];
  if (FormPath(fileName, path))
    LoadFileTexture(path, device, {width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey}, info,
                    palette);
  ReportFileLoad(fileName, device);
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

HRESULT CSprite::LoadFromMemory(const void* data, UINT size, IDirect3DDevice8* device) {
  ReleaseImage();
  D3DXCreateTextureFromFileInMemory(device, data, size, texture_.put());
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

HRESULT CSprite::LoadFromMemoryEx(const void* data, UINT size, IDirect3DDevice8* device, UINT width, UINT height,
                                  UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                  DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette) {
  ReleaseImage();
  D3DXCreateTextureFromFileInMemoryEx(device, data, size, width, height, mipLevels, usage, format, pool, filter,
                                      mipFilter, colorKey, info, palette, texture_.put());
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

HRESULT CSprite::Draw() {
  if (!loaded_) return E_FAIL;
  if (!transform_.visible) return 0;
  DrawQuad(sprite_.get(), texture_.get(), transform_, color_);
  return 0;
}

void CSprite::SetColor(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
  color_ = D3DCOLOR_ARGB(alpha, red, green, blue);
}
void CSprite::SetRotation(float angle) { transform_.rotation = angle; }
void CSprite::SetRotationCenter(float x, float y) { transform_.rotationCenter = D3DXVECTOR2{x, y}; }
float CSprite::fGetRotation() { return transform_.rotation; }
void CSprite::AddRotation(float delta) { transform_.rotation += delta; }
void CSprite::SetPosition(float x, float y) { transform_.position = D3DXVECTOR2{x, y}; }
float CSprite::fGetPositionX() { return transform_.position.x; }
float CSprite::fGetPositionY() { return transform_.position.y; }
void CSprite::AddPosition(float dx, float dy) { Offset(transform_.position, dx, dy); }
float CSprite::RadToDeg(float radians) { return SpriteRadToDeg(radians); }
float CSprite::DegToRad(float degrees) { return SpriteDegToRad(degrees); }
void CSprite::SetScale(float x, float y) { transform_.scale = D3DXVECTOR2{x, y}; }
void CSprite::SetScaleX(float x) { transform_.scale.x = x; }
void CSprite::SetScaleY(float y) { transform_.scale.y = y; }
float CSprite::fGetScaleX() { return transform_.scale.x; }
float CSprite::fGetScaleY() { return transform_.scale.y; }
void CSprite::AddScale(float dx, float dy) { Offset(transform_.scale, dx, dy); }
void CSprite::AddScaleX(float dx) { transform_.scale.x += dx; }
void CSprite::AddScaleY(float dy) { transform_.scale.y += dy; }
void CSprite::SetVisible(bool visible) { transform_.visible = visible; }
bool CSprite::bGetVisible() { return transform_.visible; }
void CSprite::SetLoaded(bool loaded) { loaded_ = loaded; }
bool CSprite::bGetLoaded() { return loaded_; }
