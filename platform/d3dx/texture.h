// Textures from image files on disk or in memory, surfaces filled from memory with format
// conversion and resampling, and image-file information. Textures keep the file's size (the
// device takes any size with full mip chains); only a caller asking for another size gets the
// image resampled, or placed top-left with transparent black around it under D3DX_FILTER_NONE.
// Depends on: platform/d3d/device.h, platform/image, platform/os (file names).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3dx/errors.h"

// Filters: the low byte picks the kernel, the flags above it modify it.
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_MIRROR_U = 1u << 16;
constexpr DWORD D3DX_FILTER_MIRROR_V = 2u << 16;
constexpr DWORD D3DX_FILTER_MIRROR_W = 4u << 16;
constexpr DWORD D3DX_FILTER_MIRROR = 7u << 16;
constexpr DWORD D3DX_FILTER_DITHER = 8u << 16;

namespace d3dx {
// Why D3DXERR_INVALIDDATA: the reason said after an image name when an image file (on disk, or
// held in memory by its caller) gives no texture. A file's loads note it (os::NoteRefusal).
constexpr const char* kImageRefused =
    "cannot be decoded as an image (damaged, not an image, past DEMO_MAX_IMAGE_PIXELS, or claiming more pixels "
    "than its data holds); it draws nothing";
// Why D3DERR_OUTOFVIDEOMEMORY: the line said after an image name when the image would take more
// texture memory than the device has left. Refused from the file's header, before decoding.
constexpr const char* kImageOverBudget =
    "is refused: with the textures already held it would pass DEMO_MAX_TEXTURE_BYTES; it draws nothing";
// The reason to say after an image name for a failed texture-from-file result.
inline const char* WhyNoTexture(HRESULT result) {
  return result == D3DERR_OUTOFVIDEOMEMORY ? kImageOverBudget : kImageRefused;
}
}  // namespace d3dx

enum D3DXIMAGE_FILEFORMAT : DWORD {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
};

struct D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;  // the file's own pixel format: A8R8G8B8 with alpha, else R8G8B8
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};

// A texture from an image file with default parameters: the file's size and format, a full mip
// chain, the managed pool. A missing or undecodable file gives a failure and no texture.
HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice8* device, const char* path, IDirect3DTexture8** texture);

// The same with every creation parameter. width, height: 0 or D3DX_DEFAULT take the file's size;
// mipLevels: 0 or D3DX_DEFAULT give the full chain; format D3DFMT_UNKNOWN takes the file's (JPEG
// and 24-bit images X8R8G8B8, images with alpha A8R8G8B8); filter fits the image to a requested
// size (D3DX_DEFAULT = TRIANGLE | DITHER); mipFilter builds the smaller levels (D3DX_DEFAULT =
// BOX); colorKey (full ARGB, 0 = none) turns matching pixels into 0x00000000. srcInfo receives the
// file's facts; palette is never written (no palette formats).
HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice8* device, const char* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture8** texture);

// The two above for an image file held in memory (the bytes stay the caller's).
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                          IDirect3DTexture8** texture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture);

namespace d3dx {

// The pixels of a texture made from an image file, worked out without a device, so that any
// thread can do it: every level as 0xAARRGGBB words (with the top byte set for X8R8G8B8), level 0
// fitted to the texture's size, each further level made from the one above it.
struct TextureImage {
  UINT width = 0, height = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DXIMAGE_INFO info{};  // the file's facts
  std::vector<std::vector<uint32_t>> levels;
};

// The part of D3DXCreateTextureFromFileInMemoryEx before the device, for the same parameters:
// decodes the file, applies the colour key, fits the image and builds the chain. false when the
// bytes are no image it can decode (D3DXERR_INVALIDDATA there).
bool PrepareTexture(const void* data, UINT size, UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
                    DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, TextureImage* prepared);
// Whether the texture PrepareTexture would make of the image file (width, height and mipLevels
// as there) fits in available bytes of texture memory, told from the header alone; true for data
// without a readable header (decoding then refuses it).
bool FitsTextureMemory(const void* data, UINT size, UINT width, UINT height, UINT mipLevels, uint64_t available);
// The rest: the texture of a prepared image on the device, with usage and pool as there. Levels
// in the texture's own 32-bit format are taken over rather than copied, so prepared is used up.
HRESULT CreatePreparedTexture(IDirect3DDevice8* device, TextureImage&& prepared, DWORD usage, D3DPOOL pool,
                              IDirect3DTexture8** texture);

}  // namespace d3dx

// Copies srcRect of a pixel block in memory (srcFormat, srcPitch bytes per row) into destRect of a
// lockable surface (null = whole surface), converting formats; the colour key applies to the
// source after conversion to ARGB. When the rectangles differ in size the block is resampled with
// filter (box/area average when shrinking, linear when growing; NONE places it top-left).
HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface8* destSurface, const PALETTEENTRY* destPalette,
                                  const RECT* destRect, const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const PALETTEENTRY* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey);

// Size and format of an image file without creating anything.
HRESULT D3DXGetImageInfoFromFileA(const char* path, D3DXIMAGE_INFO* info);
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);
