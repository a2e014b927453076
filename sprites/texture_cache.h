// Textures shared by the sprites that name the same image: while any sprite holds the texture of
// an image (a file, an archive entry, a packed-archive record) with the same creation parameters,
// another sprite naming it gets that texture instead of reading and decoding the image again.
// An entry lives exactly as long as some sprite holds its texture: a sprite that lets go of a
// texture calls ReleaseUnusedTextures, which drops every entry no sprite holds any more.
// Depends on: platform/d3d (textures), platform/d3dx (image information), platform/os (paths).
#pragma once
#include <functional>
#include <string>

#include "platform/d3d/device.h"
#include "platform/d3dx/texture.h"

namespace sprites {

// The creation parameters of a texture made from an image file, as the texture helpers take them.
struct TextureParams {
  UINT width = D3DX_DEFAULT, height = D3DX_DEFAULT, mipLevels = D3DX_DEFAULT;
  DWORD usage = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_MANAGED;
  DWORD filter = D3DX_DEFAULT, mipFilter = D3DX_DEFAULT;
  D3DCOLOR colorKey = 0;
};

// A file name as it goes into a source name: resolved and made absolute, so the same file named
// in other letters gives one key and files of the same name in other folders give two.
std::string SourcePath(const std::string& name);

// The key of an image source with its parameters; source names the bytes ("file:<resolved
// path>", "zip:<archive>|<entry>", "pak:<archive>@<location>").
std::string TextureKey(const std::string& source, const TextureParams& params);

// A new reference to the live texture stored under key for this device, with the image facts it
// was made from in info (when info is not null); null when there is none.
IDirect3DTexture8* FindSharedTexture(IDirect3DDevice8* device, const std::string& key, D3DXIMAGE_INFO* info);
// Stores texture (a reference is added) under key for this device, with its image facts.
void KeepSharedTexture(IDirect3DDevice8* device, const std::string& key, IDirect3DTexture8* texture,
                       const D3DXIMAGE_INFO& info);
// The texture for key: a new reference to the live shared one, or else the one make creates
// (through the texture helpers, filling the image facts), which is then kept for sharing. info,
// when not null, receives the image facts either way. Null when make fails.
IDirect3DTexture8* SharedTexture(IDirect3DDevice8* device, const std::string& key, D3DXIMAGE_INFO* info,
                                 const std::function<HRESULT(IDirect3DTexture8**, D3DXIMAGE_INFO*)>& make);
// Drops the entries whose texture only the cache still holds.
void ReleaseUnusedTextures();
// Removes texture from the table (its holders keep it): later loads of its image decode anew.
void ForgetSharedTexture(IDirect3DTexture8* texture);
// True when texture is stored here and some holder besides the caller and the cache has it too:
// writing its pixels would change what other sprites show.
bool TextureIsShared(IDirect3DTexture8* texture);

}  // namespace sprites
