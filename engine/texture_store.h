// The engine-wide texture store: every texture a scene material names is decoded once by the
// engine's own decoders, stretched to power-of-two sides, uploaded into a device texture and found
// again by its name (without regard to case). Names whose load failed stay registered with no
// texture, so they are not tried again. Textures live until the store is re-initialised or
// released. Also the data folder, the second place every texture file is looked for.
// Depends on image_loaders, exceptions, platform/d3d, platform/d3dx (surface loading), platform/os.
#pragma once
#include "platform/d3d/device.h"

// Copies the folder; a backslash is appended when the last character is not one.
void ZQX_SetDataFolder(const char* folder);
// The data folder as set, ending in a backslash ("" before the first call).
const char* ZQX_GetDataFolder();

// Stores the device and the format of every texture, and starts an empty store (a store that
// held textures before releases them first). Before this call no texture is created.
void ZQX_InitTextures(IDirect3DDevice8* device, D3DFORMAT format);
// Releases every texture and forgets the device: the store is as before ZQX_InitTextures.
void ZQX_ReleaseTextures();

// The texture registered under the name; null for a null name, an unknown name or a name whose
// load failed. The device reference stays the store's.
IDirect3DTexture8* ZQX_GetTexture(const char* name);
// True when the name is registered (with or without a texture).
bool ZQX_HasTextureEntry(const char* name);

// Loads a texture without alpha map: four levels, each filled from the whole image stretched to
// the power-of-two size. Does nothing for a null or known name or before ZQX_InitTextures; a file
// that cannot be decoded registers nothing; a texture that cannot be created or filled leaves
// the name registered without a texture.
void ZQX_LoadTexture(const char* name);
// Loads a one-level texture whose alpha comes from an 8-bit alpha map. Does nothing unless the
// store's format has eight or four alpha bits (A8R8G8B8, A4R4G4B4, A8R3G3B2), or when either image
// cannot be decoded.
void ZQX_LoadTextureAlpha(const char* name, const char* alphaName);
// The loading entry of materials: when the alpha map "<name without its last three characters>a"
// exists (as named or under the data folder) loads with it and returns 0, else loads without and
// returns 1. A null name throws CTextureException(3); a name shorter than three characters has no
// alpha map.
int ZQX_LoadMaterialTexture(const char* name);
// Unlinks the name and releases its texture.
void ZQX_RemoveTexture(const char* name);
