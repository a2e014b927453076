// Textures from image files and surfaces from memory (see texture.h): decode with platform/image,
// fit the image to the texture size, build each smaller level from the one above it, and write the
// pixels through LockRect in the texture's format.
// Depends on: platform/d3d/device.h, platform/image, platform/os/paths.h, resample, pixel_format.
#include "platform/d3dx/texture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx/pixel_format.h"
#include "platform/d3dx/resample.h"
#include "platform/image/image.h"
#include "platform/os/paths.h"
#include "platform/os/report.h"

namespace {

// Whole file into bytes; false when it is missing, not a regular file, too large or unreadable.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  std::string error;
  return path && os::ReadFile(path, bytes, &error);
}

D3DXIMAGE_FILEFORMAT FileFormatOf(image::FileFormat format) {
  switch (format) {
    case image::FileFormat::Png:
      return D3DXIFF_PNG;
    case image::FileFormat::Jpeg:
      return D3DXIFF_JPG;
    case image::FileFormat::Bmp:
      return D3DXIFF_BMP;
    case image::FileFormat::Tga:
      return D3DXIFF_TGA;
    default:
      return D3DXIFF_PPM;
  }
}

D3DXIMAGE_INFO InfoOf(int width, int height, bool hasAlpha, image::FileFormat format) {
  D3DXIMAGE_INFO info{};
  info.Width = static_cast<UINT>(width);
  info.Height = static_cast<UINT>(height);
  info.Depth = 1;
  info.MipLevels = 1;
  info.Format = hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
  info.ResourceType = D3DRTYPE_TEXTURE;
  info.ImageFileFormat = FileFormatOf(format);
  return info;
}

bool IsDefault(UINT value) { return value == 0 || value == D3DX_DEFAULT; }

UINT FullChainLength(UINT width, UINT height) {
  UINT levels = 1;
  for (UINT side = std::max(width, height); side > 1; side >>= 1) ++levels;
  return levels;
}

// Writes a tightly packed ARGB block into a texture level (the level's full size).
HRESULT WriteLevel(IDirect3DTexture8* texture, UINT level, const uint32_t* argb, int width, int height) {
  D3DSURFACE_DESC desc{};
  if (FAILED(texture->GetLevelDesc(level, &desc))) return D3DERR_INVALIDCALL;
  const d3dx::PixelFormat* format = d3dx::FindPixelFormat(desc.Format);
  if (!format || int(desc.Width) != width || int(desc.Height) != height) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT locked{};
  const HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  for (int y = 0; y < height; ++y)
    d3dx::WriteRow(*format, argb + size_t(y) * width, static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                   width);
  return texture->UnlockRect(level);
}

// Creates the texture, falling back to an 8888 format the device surely has when the requested
// one is refused.
HRESULT CreateWithFallback(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                           D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
  HRESULT hr = d3dx::FindPixelFormat(format)
                   ? device->CreateTexture(width, height, levels, usage, format, pool, texture)
                   : D3DERR_INVALIDCALL;
  if (SUCCEEDED(hr)) return hr;
  const d3dx::PixelFormat* requested = d3dx::FindPixelFormat(format);
  const D3DFORMAT fallback = requested && !requested->hasAlpha ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
  return device->CreateTexture(width, height, levels, usage, fallback, pool, texture);
}

}  // namespace

namespace d3dx {

bool PrepareTexture(const void* data, UINT size, UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
                    DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, TextureImage* prepared) {
  image::Image img;
  if (!data || size == 0 || !image::Decode(static_cast<const uint8_t*>(data), size, &img)) return false;
  prepared->info = InfoOf(img.width, img.height, img.hasAlpha, img.format);
  ApplyColorKey(img.pixels.data(), img.pixels.size(), colorKey);

  const UINT w = IsDefault(width) ? UINT(img.width) : width;
  const UINT h = IsDefault(height) ? UINT(img.height) : height;
  const UINT chain = FullChainLength(w, h);
  const UINT levels = IsDefault(mipLevels) ? chain : std::min(mipLevels, chain);
  // The file's format; a colour key needs alpha to make its pixels transparent.
  if (format == D3DFMT_UNKNOWN || DWORD(format) == D3DX_DEFAULT)
    format = img.hasAlpha || colorKey != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;
  if (mipFilter == D3DX_DEFAULT) mipFilter = D3DX_FILTER_BOX;
  prepared->width = w;
  prepared->height = h;
  prepared->format = format;

  // Level 0 is the image fitted with filter (the image itself at its own size), each further
  // level the one above it made half as large with mipFilter.
  prepared->levels.assign(levels, {});
  if (w == UINT(img.width) && h == UINT(img.height)) {
    prepared->levels[0] = std::move(img.pixels);
  } else {
    prepared->levels[0].resize(size_t(w) * h);
    Resample(img.pixels.data(), img.width, img.height, img.width, prepared->levels[0].data(), int(w), int(h), filter);
  }
  int levelWidth = int(w), levelHeight = int(h);
  for (UINT i = 1; i < levels; ++i) {
    const int nextWidth = std::max(1, levelWidth / 2), nextHeight = std::max(1, levelHeight / 2);
    prepared->levels[i].resize(size_t(nextWidth) * nextHeight);
    Resample(prepared->levels[i - 1].data(), levelWidth, levelHeight, levelWidth, prepared->levels[i].data(),
             nextWidth, nextHeight, mipFilter);
    levelWidth = nextWidth;
    levelHeight = nextHeight;
  }
  // The levels of the two 32-bit formats are kept as the texture stores them, ready to be taken
  // over whole; the X format holds its unused top byte set.
  if (format == D3DFMT_X8R8G8B8)
    for (std::vector<uint32_t>& level : prepared->levels)
      for (uint32_t& word : level) word |= 0xff000000u;
  return true;
}

bool FitsTextureMemory(const void* data, UINT size, UINT width, UINT height, UINT mipLevels, uint64_t available) {
  image::Info facts;
  if (!data || !image::ReadInfo(static_cast<const uint8_t*>(data), size, &facts)) return true;
  const UINT w = IsDefault(width) ? UINT(facts.width) : width, h = IsDefault(height) ? UINT(facts.height) : height;
  const UINT chain = FullChainLength(w, h), levels = IsDefault(mipLevels) ? chain : std::min(mipLevels, chain);
  uint64_t bytes = 0;  // at 4 bytes a pixel, as the levels are prepared
  for (UINT i = 0; i < levels; ++i) bytes += uint64_t{std::max(1u, w >> i)} * std::max(1u, h >> i) * 4;
  return bytes <= available;
}

HRESULT CreatePreparedTexture(IDirect3DDevice8* device, TextureImage&& prepared, DWORD usage, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || prepared.levels.empty()) return D3DERR_INVALIDCALL;
  // The pixels are written through LockRect, which a default-pool texture refuses unless dynamic:
  // such a request gets the managed pool, which draws the same.
  if (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) pool = D3DPOOL_MANAGED;
  Ref<IDirect3DTexture8> created;
  HRESULT hr = CreateWithFallback(device, prepared.width, prepared.height, UINT(prepared.levels.size()), usage,
                                  prepared.format, pool, created.put());
  int width = int(prepared.width), height = int(prepared.height);
  for (UINT i = 0; SUCCEEDED(hr) && i < prepared.levels.size(); ++i) {
    D3DSURFACE_DESC desc{};
    created->GetLevelDesc(i, &desc);
    const bool asStored = desc.Format == prepared.format &&
                          (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8);
    hr = asStored ? TakeTextureLevel(created.get(), i, std::move(prepared.levels[i]))
                  : WriteLevel(created.get(), i, prepared.levels[i].data(), width, height);
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
  }
  if (FAILED(hr)) return hr;
  *texture = created.get();
  (*texture)->AddRef();
  return D3D_OK;
}

}  // namespace d3dx

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !data || size == 0) return D3DERR_INVALIDCALL;
  // Texture memory is checked from the header, so an image the device cannot take is never decoded.
  if (!d3dx::FitsTextureMemory(data, size, width, height, mipLevels, device->GetAvailableTextureMem()))
    return D3DERR_OUTOFVIDEOMEMORY;
  d3dx::TextureImage prepared;
  if (!d3dx::PrepareTexture(data, size, width, height, mipLevels, format, filter, mipFilter, colorKey, &prepared))
    return D3DXERR_INVALIDDATA;
  if (srcInfo) *srcInfo = prepared.info;
  return d3dx::CreatePreparedTexture(device, std::move(prepared), usage, pool, texture);
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                          IDirect3DTexture8** texture) {
  return D3DXCreateTextureFromFileInMemoryEx(device, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                             D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                             nullptr, texture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, &bytes) || bytes.empty()) return D3DXERR_INVALIDDATA;
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width,
                                                         height, mipLevels, usage, format, pool, filter, mipFilter,
                                                         colorKey, srcInfo, palette, texture);
  if (hr == D3DXERR_INVALIDDATA || hr == D3DERR_OUTOFVIDEOMEMORY) os::NoteRefusal(path, d3dx::WhyNoTexture(hr));
  return hr;
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture) {
  return D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey) {
  if (!destSurface || !srcMemory || !srcRect) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  if (FAILED(destSurface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
  const RECT whole{0, 0, LONG(desc.Width), LONG(desc.Height)};
  const RECT dst = destRect ? *destRect : whole;
  const d3dx::PixelFormat* in = d3dx::FindPixelFormat(srcFormat);
  const d3dx::PixelFormat* out = d3dx::FindPixelFormat(desc.Format);
  const int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  if (!in || !out || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || srcRect->left < 0 || srcRect->top < 0 ||
      dst.left < 0 || dst.top < 0 || dst.right > whole.right || dst.bottom > whole.bottom)
    return D3DERR_INVALIDCALL;
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER;

  std::vector<uint32_t> source(size_t(sw) * sh);
  const uint8_t* base = static_cast<const uint8_t*>(srcMemory);
  for (int y = 0; y < sh; ++y)
    d3dx::ReadRow(*in, base + size_t(srcRect->top + y) * srcPitch + size_t(srcRect->left) * in->bytes,
                  source.data() + size_t(y) * sw, sw);
  d3dx::ApplyColorKey(source.data(), source.size(), colorKey);
  std::vector<uint32_t> fitted(size_t(dw) * dh);
  d3dx::Resample(source.data(), sw, sh, sw, fitted.data(), dw, dh, filter);

  D3DLOCKED_RECT locked{};
  const HRESULT hr = destSurface->LockRect(&locked, destRect ? &dst : nullptr, 0);
  if (FAILED(hr)) return hr;
  for (int y = 0; y < dh; ++y)
    d3dx::WriteRow(*out, fitted.data() + size_t(y) * dw, static_cast<uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                   dw);
  return destSurface->UnlockRect();
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
  if (!data || !info) return D3DERR_INVALIDCALL;
  image::Info facts;
  if (!image::ReadInfo(static_cast<const uint8_t*>(data), size, &facts)) return D3DXERR_INVALIDDATA;
  *info = InfoOf(facts.width, facts.height, facts.hasAlpha, facts.format);
  return D3D_OK;
}

HRESULT D3DXGetImageInfoFromFileA(const char* path, D3DXIMAGE_INFO* info) {
  std::vector<uint8_t> bytes;
  if (!info) return D3DERR_INVALIDCALL;
  if (!ReadWholeFile(path, &bytes) || bytes.empty()) return D3DXERR_INVALIDDATA;
  return D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), info);
}
