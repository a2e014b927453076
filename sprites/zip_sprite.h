// CZipSprite: a textured screen-space quad whose image is one entry of a password-protected ZIP
// archive (demo.bin). It draws like CSprite (scale, rotation about a centre, position, modulating
// colour) and adds access to the pixels of its texture. Each archive sprite takes the archive from
// the shared opening (the archive is opened and its directory indexed once for all sprites),
// extracts its entry, builds its texture from those bytes and frees them (the reading and
// decoding can also happen ahead, on another thread); sprites
// naming the same entry share one texture (texture_cache.h) until one of them locks its pixels,
// which gives that sprite a copy of its own.
// Depends on: sprites/zip_archive, platform/d3d, platform/d3dx (textures, sprite), script (diagnostics).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/d3d/device.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/sprite.h"
#include "platform/d3dx/texture.h"
#include "sprites/sprite_transform.h"

class CZipSprite {
 public:
  // What the archive load gave: the image, or why there is none.
  enum class ArchiveLoad { kImage, kNoArchive, kNoEntry, kWrongPassword, kDamaged, kRefused, kNotAnImage,
                           kOverBudget };

  // Loads the entry entryName of the archive archivePath (password for encrypted entries) and
  // makes its texture. The sprite always ends loaded: a missing archive or entry, a wrong password
  // or damaged data leave it without a texture, and it then draws nothing.
  CZipSprite(const char* archivePath, const char* entryName, const char* password, uint8_t alpha, uint8_t red,
             uint8_t green, uint8_t blue, IDirect3DDevice8* device);

  // An entry read from its archive and made ready for a texture without a device, on any thread:
  // the load screen's image is read this way while the window and device are made.
  struct ArchiveImage {
    ArchiveLoad outcome = ArchiveLoad::kNoArchive;  // kImage when texture holds the image
    size_t fileSize = 0;                            // bytes extracted
    d3dx::TextureImage texture;
  };
  // An image whose texture would need more than textureBytes (the device's texture memory left)
  // is refused from its header, before decoding (kOverBudget).
  static ArchiveImage ReadArchiveImage(const char* archivePath, const char* entryName, const char* password,
                                       uint64_t textureBytes = UINT64_MAX);
  // The sprite of the entry, from what ReadArchiveImage gave for the same archive, entry and
  // password; it ends as the constructor above would.
  CZipSprite(ArchiveImage&& read, const char* archivePath, const char* entryName, const char* password,
             uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue, IDirect3DDevice8* device);
  CZipSprite(const CZipSprite&) = delete;
  CZipSprite& operator=(const CZipSprite&) = delete;

  // Releases the sprite, then the texture, then frees the entry's bytes.
  virtual ~CZipSprite();
  // Not virtual: the outcome of the constructor's archive load.
  ArchiveLoad LoadOutcome() const { return outcome_; }
  // Texture from the file "<folder>\Resource\Bitmaps\<fileName>", then the sprite; always 0.
  virtual HRESULT LoadFromFile(const char* folder, IDirect3DDevice8* device, const char* fileName);
  // Texture from an image file held in memory (the caller keeps the bytes), then the sprite.
  virtual HRESULT LoadFromMemory(const void* data, UINT size, IDirect3DDevice8* device);
  virtual HRESULT LoadFromMemoryEx(const void* data, UINT size, IDirect3DDevice8* device, UINT width, UINT height,
                                   UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                   DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY* palette);
  // Draws the whole image with the colour packed anew from the four colour bytes. E_FAIL while
  // not loaded; 0 without drawing while invisible or without a texture.
  virtual HRESULT Draw();
  // Stores the colour bytes; the packed colour follows at the next Draw.
  virtual void SetColor(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
  virtual uint8_t cGetAlpha();
  virtual uint8_t cGetRed();
  virtual uint8_t cGetGreen();
  virtual uint8_t cGetBlue();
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

  // Locks the whole top level of the texture for the pixel operations.
  virtual void Lock();
  virtual void Unlock();
  // Reads the top level's width and height into the sizes (only when there is a texture).
  virtual void ReadSize();
  virtual int32_t iGetSizeX();
  virtual int32_t iGetSizeY();

  // Pixel operations, valid between Lock and Unlock on a 32-bit texture. A pixel outside the
  // locked level, or any call while not locked, writes nothing and reads 0. A texture that is
  // not 32-bit is not locked. A load while locked unlocks first.
  // Writes the ARGB word made of the low 8 bits of each value at (x, y).
  virtual void SetPixel(int32_t x, int32_t y, int32_t alpha, int32_t red, int32_t green, int32_t blue);
  // Adds red, green and blue to the pixel's own channels, each sum kept within 0..255, and makes
  // the pixel opaque; alpha is not used (the result's alpha is always 255).
  virtual void AddPixel(int32_t x, int32_t y, int32_t alpha, int32_t red, int32_t green, int32_t blue);
  // The same as SetPixel.
  virtual void PutPixel(int32_t x, int32_t y, int32_t alpha, int32_t red, int32_t green, int32_t blue);
  virtual int32_t iGetPixelGreen(int32_t x, int32_t y);
  virtual int32_t iGetPixelRed(int32_t x, int32_t y);
  virtual int32_t iGetPixelAlpha(int32_t x, int32_t y);

  // The texture, borrowed (null when the entry gave no image).
  IDirect3DTexture8* Texture() const { return texture_.get(); }
  // The packed colour of the last Draw (of the constructor before the first).
  D3DCOLOR lGetColor() const { return color_; }
  // Size of the entry's bytes this sprite extracted (0 when nothing was extracted, or the texture
  // came from another sprite). The bytes themselves are freed once the texture exists.
  size_t FileDataSize() const { return fileSize_; }

 private:
  // The archive load of the constructors: the shared texture of the entry, or one made from it
  // (from read when given, else from the entry read now).
  void LoadFromArchive(const char* archivePath, const char* entryName, const char* password,
                       IDirect3DDevice8* device, ArchiveImage* read);
  // Before pixels are written: a texture other sprites share is replaced by a copy of its own; one
  // this sprite holds alone leaves the shared table.
  void MakeTextureOwn();
  // The 32-bit pixel at (x, y) of the locked level, or null outside it or when not locked.
  uint32_t* PixelAt(int32_t x, int32_t y);

  Ref<ID3DXSprite> sprite_;
  Ref<IDirect3DTexture8> texture_;
  D3DLOCKED_RECT lockedRect_{};
  Ref<IDirect3DSurface8> surface_;
  D3DSURFACE_DESC surfaceDesc_{};
  uint32_t* pixels_ = nullptr;
  SpriteTransform transform_;
  D3DCOLOR color_;
  bool loaded_ = false;
  int32_t sizeX_ = 0;
  int32_t sizeY_ = 0;
  size_t fileSize_ = 0;
  uint8_t alpha_, red_, green_, blue_;
  ArchiveLoad outcome_ = ArchiveLoad::kImage;
  // Extent of the locked level, for the pixel operations' bounds.
  int32_t lockedWidth_ = 0;
  int32_t lockedHeight_ = 0;
};

// Tells the author why an archive sprite has no image (archive and entry as given to it). An
// optional image (one the show may do without) is not reported when its archive or entry is
// simply absent; a wrong password or damaged data always is.
// where ("demo.ini:12") names the block that asked for the image: what is wrong with the image
// itself is said there; what is wrong with the archive is said once, of the archive.
void ReportArchiveLoad(const CZipSprite& sprite, const char* archivePath, const char* entryName, bool optional,
                       const std::string& where = "");
