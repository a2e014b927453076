// The archive-backed screen quad (see zip_sprite.h).
#include "sprites/zip_sprite.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "script/diagnostics.h"
#include "sprites/texture_cache.h"
#include "sprites/zip_archive.h"

// The colour bytes are packed here as well as stored, so lGetColor has a value before the first
// Draw. No prepared image is passed, so LoadFromArchive reads the entry itself when it has to
// build a texture.
CZipSprite::CZipSprite(const char* archivePath, const char* entryName, const char* password, uint8_t alpha,
                       uint8_t red, uint8_t green, uint8_t blue, IDirect3DDevice8* device)
    : color_(D3DCOLOR_ARGB(alpha, red, green, blue)), alpha_(alpha), red_(red), green_(green), blue_(blue) {
  LoadFromArchive(archivePath, entryName, password, device, nullptr);
}

// The prepared image is handed on by address, and the texture builder moves its contents out with
// std::move. The caller's ArchiveImage can therefore be left moved-from after this constructor.
CZipSprite::CZipSprite(ArchiveImage&& read, const char* archivePath, const char* entryName, const char* password,
                       uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue, IDirect3DDevice8* device)
    : color_(D3DCOLOR_ARGB(alpha, red, green, blue)), alpha_(alpha), red_(red), green_(green), blue_(blue) {
  LoadFromArchive(archivePath, entryName, password, device, &read);
}

// The texture is unlocked first because the locked level belongs to texture_. The surface_ that
// ReadSize holds also counts as a holder of the texture, so it goes before texture_. Only after
// both are released can ReleaseUnusedTextures drop a texture that no sprite holds any longer.
CZipSprite::~CZipSprite() {
  if (pixels_) Unlock();
  sprite_.reset();
  surface_.reset();
  texture_.reset();
  sprites::ReleaseUnusedTextures();
}

void CZipSprite::LoadFromArchive(const char* archivePath, const char* entryName, const char* password,
                                 IDirect3DDevice8* device, ArchiveImage* read) {
  // Entries are found without regard to case, so the key holds the name in lower case; the
  // password is part of it too, so a wrong one never gets the texture another sprite decoded.
  std::string entry = entryName;
  // Each char goes through unsigned char before tolower, because a negative char value is
  // undefined for tolower. For example, "Logo.PNG" becomes "logo.png".
  for (char& c : entry) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The key reads as "zip:<source>|<entry>|<hash>". A null password is hashed as the empty string,
  // so a null password and "" share one key.
  const std::string source = "zip:" + sprites::SourcePath(archivePath) + "|" + entry + "|" +
                             std::to_string(std::hash<std::string>{}(password ? password : ""));
  const std::string key = sprites::TextureKey(source, sprites::TextureParams{});
  // outcome_ and fileSize_ are written only inside this builder. A texture reused from another
  // sprite therefore leaves fileSize_ at 0, as the header says.
  texture_.reset(sprites::SharedTexture(device, key, nullptr, [&](IDirect3DTexture8** made, D3DXIMAGE_INFO* facts) {
    // Without a device, UINT64_MAX is the budget, so no image is refused for its size.
    const uint64_t textureBytes = device ? device->GetAvailableTextureMem() : UINT64_MAX;
    ArchiveImage image = read ? std::move(*read) : ReadArchiveImage(archivePath, entryName, password, textureBytes);
    outcome_ = image.outcome;
    fileSize_ = image.fileSize;
    // Every outcome other than kImage returns a failure code to the texture cache, while outcome_
    // keeps the specific reason.
    if (image.outcome != ArchiveLoad::kImage) return D3DXERR_INVALIDDATA;
    *facts = image.texture.info;
    // The device refusing the texture counts as an image it cannot take, or one past its memory.
    const HRESULT hr = d3dx::CreatePreparedTexture(device, std::move(image.texture), 0, D3DPOOL_MANAGED, made);
    // This is written even on success. The check below the call turns it back to kImage once
    // texture_ holds a texture.
    outcome_ = hr == D3DERR_OUTOFVIDEOMEMORY ? ArchiveLoad::kOverBudget : ArchiveLoad::kNotAnImage;
    return hr;
  }));
  // A texture another sprite made from the same entry counts as this sprite's image.
  if (texture_) outcome_ = ArchiveLoad::kImage;
  // The D3DX sprite is made, and loaded_ is set, even when there is no texture, so Draw still runs
  // and draws nothing.
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
}

// The outcome moves forward one step at a time: kNoArchive, then kNoEntry once the archive opens,
// then kDamaged once the entry is found. Each failure returns with the last outcome reached.
CZipSprite::ArchiveImage CZipSprite::ReadArchiveImage(const char* archivePath, const char* entryName,
                                                      const char* password, uint64_t textureBytes) {
  // Open, find, size, extract, decode; a step that fails skips the ones that need its result, and
  // no partly extracted entry is ever turned into an image. The bytes go once decoded.
  ArchiveImage read;
  // A null password is passed to the archive as the empty string.
  std::shared_ptr<ZipArchive> archive = ZipArchive::OpenShared(archivePath, password ? password : "");
  if (!archive) return read;
  read.outcome = ArchiveLoad::kNoEntry;
  std::optional<ZipArchive::Entry> entry = archive->Find(entryName);
  if (!entry) return read;
  // From here on, any failure without a more specific outcome counts as kDamaged. This includes an
  // empty entry and a failed allocation.
  read.outcome = ArchiveLoad::kDamaged;
  if (!ZipArchive::SizesPlausible(*entry)) {
    script::Report(archivePath, "the image " + std::string(entryName) + " claims " +
                                    std::to_string(entry->uncompressedSize) + " bytes from " +
                                    std::to_string(entry->compressedSize) +
                                    " stored, past DEMO_MAX_ENTRY_BYTES or more than its data can hold; it draws nothing");
    // The problem has already been reported here, so ReportArchiveLoad stays silent for kRefused.
    read.outcome = ArchiveLoad::kRefused;
    return read;
  }
  const size_t size = static_cast<size_t>(entry->uncompressedSize);
  if (size == 0) return read;  // an empty entry is no image either
  // The nothrow form of new turns a failed allocation into a null pointer, which leads to kDamaged
  // (or kWrongPassword) instead of an exception.
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
  if (!bytes || !archive->Extract(*entry, bytes.get(), size)) {
    // The archive is asked whether a wrong password caused the failure; if it was not, kDamaged
    // stands.
    if (archive->WrongPassword()) read.outcome = ArchiveLoad::kWrongPassword;
    return read;
  }
  // fileSize is set only after a complete extraction, so partial data never counts as extracted.
  read.fileSize = size;
  // The image header is checked against the budget before any decoding, so an oversized image is
  // refused without being decoded.
  if (!d3dx::FitsTextureMemory(bytes.get(), static_cast<UINT>(size), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                               textureBytes)) {
    read.outcome = ArchiveLoad::kOverBudget;
    return read;
  }
  read.outcome = d3dx::PrepareTexture(bytes.get(), static_cast<UINT>(size), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                      D3DFMT_UNKNOWN, D3DX_DEFAULT, D3DX_DEFAULT, 0, &read.texture)
                     ? ArchiveLoad::kImage
                     : ArchiveLoad::kNotAnImage;
  return read;
}

// Suppose where is "demo.ini:12", the entry is "a.png" and the outcome is kNoEntry. The report is
// then made at demo.ini:12 as "no image named a.png in the archive (demo.bin)".
void ReportArchiveLoad(const CZipSprite& sprite, const char* archivePath, const char* entryName, bool optional,
                       const std::string& where) {
  const std::string archive(archivePath), entry(entryName);
  // The image's own problems: at the block that named it, or of the archive when none did.
  auto sayOfImage = [&](const std::string& text) {
    if (where.empty())
      script::Report(archive, text);
    else
      script::Report(where, text + " (" + archive + ")");
  };
  switch (sprite.LoadOutcome()) {
    case CZipSprite::ArchiveLoad::kImage:
      break;
    // The optional flag silences only the two cases where the archive or the entry is absent.
    case CZipSprite::ArchiveLoad::kNoArchive:
      if (!optional) script::ReportMissingFile("image archive", archive);
      break;
    case CZipSprite::ArchiveLoad::kNoEntry:
      if (!optional) sayOfImage("no image named " + entry + " in the archive");
      break;
    // A wrong password is reported against the archive itself, never at where, so every sprite of
    // that archive says the same thing.
    case CZipSprite::ArchiveLoad::kWrongPassword:
      // The password itself is never said.
      script::Report(archive, "the archive password is wrong: its images cannot be read (set DEMO_ARCHIVE_PASSWORD)");
      break;
    case CZipSprite::ArchiveLoad::kDamaged:
      sayOfImage("the image " + entry + " in the archive is damaged");
      break;
    case CZipSprite::ArchiveLoad::kNotAnImage:
      sayOfImage("the image " + entry + " in the archive " + d3dx::kImageRefused);
      break;
    case CZipSprite::ArchiveLoad::kOverBudget:
      sayOfImage("the image " + entry + " in the archive " + d3dx::kImageOverBudget);
      break;
    case CZipSprite::ArchiveLoad::kRefused:  // said where it was found
      break;
  }
}

// Unlock runs first because a locked level belongs to the texture that is about to be replaced.
// This load bypasses the shared texture table, and the D3DX results are ignored. For example,
// folder "C:\demo" with "a.bmp" gives "C:\demo\Resource\Bitmaps\a.bmp".
HRESULT CZipSprite::LoadFromFile(const char* folder, IDirect3DDevice8* device, const char* fileName) {
  Unlock();
  const std::string path = std::string(folder) + "\\Resource\\Bitmaps\\" + fileName;
  D3DXCreateTextureFromFileA(device, path.c_str(), texture_.put());
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

HRESULT CZipSprite::LoadFromMemory(const void* data, UINT size, IDirect3DDevice8* device) {
  Unlock();
  D3DXCreateTextureFromFileInMemory(device, data, size, texture_.put());
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

HRESULT CZipSprite::LoadFromMemoryEx(const void* data, UINT size, IDirect3DDevice8* device, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* palette) {
  Unlock();
  D3DXCreateTextureFromFileInMemoryEx(device, data, size, width, height, mipLevels, usage, format, pool, filter,
                                      mipFilter, colorKey, info, palette, texture_.put());
  D3DXCreateSprite(device, sprite_.put());
  loaded_ = true;
  return 0;
}

// The colour is packed again from the four bytes at each visible draw, which is how SetColor takes
// effect. An invisible sprite leaves color_ unchanged.
HRESULT CZipSprite::Draw() {
  if (!loaded_) return E_FAIL;
  if (!transform_.visible) return 0;
  color_ = D3DCOLOR_ARGB(alpha_, red_, green_, blue_);
  DrawQuad(sprite_.get(), texture_.get(), transform_, color_);
  return 0;
}

void CZipSprite::SetColor(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
  alpha_ = alpha;
  red_ = red;
  green_ = green;
  blue_ = blue;
}
uint8_t CZipSprite::cGetAlpha() { return alpha_; }
uint8_t CZipSprite::cGetRed() { return red_; }
uint8_t CZipSprite::cGetGreen() { return green_; }
uint8_t CZipSprite::cGetBlue() { return blue_; }
void CZipSprite::SetRotation(float angle) { transform_.rotation = angle; }
void CZipSprite::SetRotationCenter(float x, float y) { transform_.rotationCenter = D3DXVECTOR2{x, y}; }
float CZipSprite::fGetRotation() { return transform_.rotation; }
void CZipSprite::AddRotation(float delta) { transform_.rotation += delta; }
void CZipSprite::SetPosition(float x, float y) { transform_.position = D3DXVECTOR2{x, y}; }
float CZipSprite::fGetPositionX() { return transform_.position.x; }
float CZipSprite::fGetPositionY() { return transform_.position.y; }
void CZipSprite::AddPosition(float dx, float dy) { Offset(transform_.position, dx, dy); }
float CZipSprite::RadToDeg(float radians) { return SpriteRadToDeg(radians); }
float CZipSprite::DegToRad(float degrees) { return SpriteDegToRad(degrees); }
void CZipSprite::SetScale(float x, float y) { transform_.scale = D3DXVECTOR2{x, y}; }
void CZipSprite::SetScaleX(float x) { transform_.scale.x = x; }
void CZipSprite::SetScaleY(float y) { transform_.scale.y = y; }
float CZipSprite::fGetScaleX() { return transform_.scale.x; }
float CZipSprite::fGetScaleY() { return transform_.scale.y; }
void CZipSprite::AddScale(float dx, float dy) { Offset(transform_.scale, dx, dy); }
void CZipSprite::AddScaleX(float dx) { transform_.scale.x += dx; }
void CZipSprite::AddScaleY(float dy) { transform_.scale.y += dy; }
void CZipSprite::SetVisible(bool visible) { transform_.visible = visible; }
bool CZipSprite::bGetVisible() { return transform_.visible; }
void CZipSprite::SetLoaded(bool loaded) { loaded_ = loaded; }
bool CZipSprite::bGetLoaded() { return loaded_; }

void CZipSprite::MakeTextureOwn() {
  // surface_ is released before the sharing test so that the hold taken by ReadSize does not make
  // the texture look shared. The sizes that ReadSize stored are kept.
  surface_.reset();  // the top level held since ReadSize counts as a holder of the texture
  if (!texture_) return;
  // Held by this sprite alone: it leaves the table, so no later sprite gets the written pixels.
  if (!sprites::TextureIsShared(texture_.get())) {
    sprites::ForgetSharedTexture(texture_.get());
    return;
  }
  Ref<IDirect3DDevice8> device;
  D3DSURFACE_DESC desc{};
  // If any step of the copy fails, the function returns and the texture stays the shared one.
  if (FAILED(texture_->GetDevice(device.put())) || FAILED(texture_->GetLevelDesc(0, &desc))) return;
  Ref<IDirect3DTexture8> copy;
  const UINT levels = texture_->GetLevelCount();
  // The copy matches the original's top-level size, its level count, usage, format and pool.
  if (FAILED(device->CreateTexture(desc.Width, desc.Height, levels, desc.Usage, desc.Format, desc.Pool, copy.put())))
    return;
  for (UINT level = 0; level < levels; ++level) {
    D3DSURFACE_DESC size{};
    D3DLOCKED_RECT from{}, to{};
    if (FAILED(texture_->GetLevelDesc(level, &size))) return;
    // If the copy cannot be locked, the source level is unlocked before returning, so no level is
    // left locked.
    if (FAILED(texture_->LockRect(level, &from, nullptr, D3DLOCK_READONLY))) return;
    if (FAILED(copy->LockRect(level, &to, nullptr, 0))) {
      texture_->UnlockRect(level);
      return;
    }
    // Pitches can include padding, so each row copies only the smaller pitch. For a 32 x 32 ARGB
    // level with a pitch of 128 in both, that is 128 bytes per row.
    const size_t row = static_cast<size_t>(std::min(from.Pitch, to.Pitch));
    for (UINT y = 0; y < size.Height; ++y)
      std::memcpy(static_cast<uint8_t*>(to.pBits) + ptrdiff_t(y) * to.Pitch,
                  static_cast<const uint8_t*>(from.pBits) + ptrdiff_t(y) * from.Pitch, row);
    copy->UnlockRect(level);
    texture_->UnlockRect(level);
  }
  // Moving the copy in drops this sprite's hold on the shared texture. The cache can then release
  // the old one if no one else holds it.
  texture_ = std::move(copy);
  sprites::ReleaseUnusedTextures();
}

void CZipSprite::Lock() {
  // When already locked this does nothing, so a second Lock never locks the level again.
  if (!texture_ || pixels_) return;
  MakeTextureOwn();
  D3DSURFACE_DESC desc{};
  // The pixel operations treat every pixel as a 32-bit ARGB word; textures of other formats are
  // not locked, so their pixel operations do nothing.
  if (FAILED(texture_->GetLevelDesc(0, &desc))) return;
  // X8R8G8B8 is accepted as well, and its top byte is read and written like alpha.
  if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return;
  if (FAILED(texture_->LockRect(0, &lockedRect_, nullptr, 0)) || !lockedRect_.pBits) return;
  // A non-null pixels_ is the locked state that Unlock and PixelAt test.
  pixels_ = static_cast<uint32_t*>(lockedRect_.pBits);
  lockedWidth_ = static_cast<int32_t>(desc.Width);
  lockedHeight_ = static_cast<int32_t>(desc.Height);
}

void CZipSprite::Unlock() {
  if (!texture_ || !pixels_) return;
  // Only the top level is unlocked, matching the one level that Lock locks.
  texture_->UnlockRect(0);
  pixels_ = nullptr;
  lockedWidth_ = lockedHeight_ = 0;
}

void CZipSprite::ReadSize() {
  if (!texture_) return;
  // surface_ keeps the top level held until MakeTextureOwn or the destructor releases it. On
  // failure, the previous sizes stay.
  if (FAILED(texture_->GetSurfaceLevel(0, surface_.put())) || !surface_) return;
  if (FAILED(surface_->GetDesc(&surfaceDesc_))) return;
  sizeX_ = static_cast<int32_t>(surfaceDesc_.Width);
  sizeY_ = static_cast<int32_t>(surfaceDesc_.Height);
}

int32_t CZipSprite::iGetSizeX() { return sizeX_; }
int32_t CZipSprite::iGetSizeY() { return sizeY_; }

uint32_t* CZipSprite::PixelAt(int32_t x, int32_t y) {
  if (!pixels_ || x < 0 || y < 0 || x >= lockedWidth_ || y >= lockedHeight_) return nullptr;
  // The pitch is in bytes, so shifting it right by 2 gives 32-bit words. With a pitch of 128,
  // pixel (3, 2) is pixels_ + 3 + 2 × 32, which is word 67.
  return pixels_ + x + static_cast<ptrdiff_t>(y) * (lockedRect_.Pitch >> 2);
}

void CZipSprite::SetPixel(int32_t x, int32_t y, int32_t alpha, int32_t red, int32_t green, int32_t blue) {
  // Only the low byte of each value is kept: red 300 becomes 44, and -1 becomes 255.
  if (uint32_t* pixel = PixelAt(x, y)) *pixel = D3DCOLOR_ARGB(alpha & 0xff, red & 0xff, green & 0xff, blue & 0xff);
}

void CZipSprite::AddPixel(int32_t x, int32_t y, int32_t alpha, int32_t red, int32_t green, int32_t blue) {
  uint32_t* pixel = PixelAt(x, y);
  if (!pixel) return;
  auto channel = [&](int shift, int32_t add) -> uint32_t {
    // The sum is taken in 64 bits and clamped to 0..255. A channel of 200 plus 100 gives 255; 10
    // plus -20 gives 0.
    const int64_t sum = int64_t((*pixel >> shift) & 0xff) + add;
    return static_cast<uint32_t>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
  };
  *pixel = D3DCOLOR_ARGB(255, channel(16, red), channel(8, green), channel(0, blue));
}

void CZipSprite::PutPixel(int32_t x, int32_t y, int32_t alpha, int32_t red, int32_t green, int32_t blue) {
  SetPixel(x, y, alpha, red, green, blue);
}

int32_t CZipSprite::iGetPixelGreen(int32_t x, int32_t y) {
  const uint32_t* pixel = PixelAt(x, y);
  // A pixel outside the locked level, or any read while unlocked, returns 0, the same as a zero
  // channel.
  return pixel ? static_cast<int32_t>((*pixel >> 8) & 0xff) : 0;
}
int32_t CZipSprite::iGetPixelRed(int32_t x, int32_t y) {
  const uint32_t* pixel = PixelAt(x, y);
  return pixel ? static_cast<int32_t>((*pixel >> 16) & 0xff) : 0;
}
int32_t CZipSprite::iGetPixelAlpha(int32_t x, int32_t y) {
  const uint32_t* pixel = PixelAt(x, y);
  return pixel ? static_cast<int32_t>((*pixel >> 24) & 0xff) : 0;
}
