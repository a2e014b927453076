// The shared texture table (see texture_cache.h): a short list, searched in order; shows name
// tens of images, not thousands.
#include "sprites/texture_cache.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/os/paths.h"

namespace sprites {
namespace {

struct Entry {
  IDirect3DDevice8* device;  // compared only; the texture holds the device alive
  std::string key;
  Ref<IDirect3DTexture8> texture;
  D3DXIMAGE_INFO info;
};

std::vector<Entry>& Entries() {
  static std::vector<Entry> entries;
  return entries;
}

// The number of references to texture, read without changing it.
DWORD References(IDirect3DTexture8* texture) {
  texture->AddRef();
  return texture->Release();
}

}  // namespace

std::string SourcePath(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(os::ResolvePath(name), ec);
  return ec ? os::ResolvePath(name) : absolute.lexically_normal().string();
}

std::string TextureKey(const std::string& source, const TextureParams& p) {
  char params[160];
  std::snprintf(params, sizeof params, "#%u,%u,%u,%lu,%d,%d,%lu,%lu,%lu", p.width, p.height, p.mipLevels,
                static_cast<unsigned long>(p.usage), static_cast<int>(p.format), static_cast<int>(p.pool),
                static_cast<unsigned long>(p.filter), static_cast<unsigned long>(p.mipFilter),
                static_cast<unsigned long>(p.colorKey));
  return source + params;
}

IDirect3DTexture8* FindSharedTexture(IDirect3DDevice8* device, const std::string& key, D3DXIMAGE_INFO* info) {
  for (Entry& e : Entries()) {
    if (e.device != device || e.key != key) continue;
    if (info) *info = e.info;
    e.texture->AddRef();
    return e.texture.get();
  }
  return nullptr;
}

void KeepSharedTexture(IDirect3DDevice8* device, const std::string& key, IDirect3DTexture8* texture,
                       const D3DXIMAGE_INFO& info) {
  if (!texture) return;
  texture->AddRef();
  Entries().push_back(Entry{device, key, Ref<IDirect3DTexture8>(texture), info});
}

IDirect3DTexture8* SharedTexture(IDirect3DDevice8* device, const std::string& key, D3DXIMAGE_INFO* info,
                                 const std::function<HRESULT(IDirect3DTexture8**, D3DXIMAGE_INFO*)>& make) {
  if (IDirect3DTexture8* shared = FindSharedTexture(device, key, info)) return shared;
  IDirect3DTexture8* made = nullptr;
  D3DXIMAGE_INFO facts{};
  if (FAILED(make(&made, &facts)) || !made) return nullptr;
  if (info) *info = facts;
  KeepSharedTexture(device, key, made, facts);
  return made;
}

void ReleaseUnusedTextures() {
  std::vector<Entry>& entries = Entries();
  for (size_t i = 0; i < entries.size();) {
    if (References(entries[i].texture.get()) == 1) {
      entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void ForgetSharedTexture(IDirect3DTexture8* texture) {
  std::vector<Entry>& entries = Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].texture.get() != texture) continue;
    entries.erase(entries.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
}

bool TextureIsShared(IDirect3DTexture8* texture) {
  for (const Entry& e : Entries())
    if (e.texture.get() == texture) return References(texture) > 2;
  return false;
}

}  // namespace sprites
