// The texture store (see texture_store.h).
#include "engine/texture_store.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/exceptions.h"
#include "engine/image_loaders.h"
#include "engine/name_list.h"
#include "platform/d3dx/texture.h"
#include "platform/os/paths.h"
#include "platform/os/report.h"
#include "platform/os/settings.h"
#include "script/diagnostics.h"

namespace {

struct TextureEntry {
  std::string name;  // as first registered
  Ref<IDirect3DTexture8> texture;  // empty while no texture exists for the name
};

struct TextureStore {
  std::string dataFolder;
  IDirect3DDevice8* device = nullptr;  // not owned
  D3DFORMAT format = D3DFMT_A8R8G8B8;
  bool initialised = false;
  std::vector<TextureEntry> list;  // insertion order
};

TextureStore& Store() {
  static TextureStore store;
  return store;
}

// The entry of the name (without regard to case); null before the store is started.
TextureEntry* Find(const char* name) {
  if (!name || !Store().initialised) return nullptr;
  for (TextureEntry& e : Store().list)
    if (ZQX_SameName(e.name, name)) return &e;
  return nullptr;
}

// The smallest power of two not below n (1 for 0 and 1).
UINT PowerOfTwo(uint32_t n) {
  UINT p = 1;
  while (p < n) p <<= 1;
  return p;
}

bool FileExistsHereOrInDataFolder(const std::string& name) {
  for (const std::string& path : {name, Store().dataFolder + name})
    if (os::IsRegularFile(path)) return true;
  return false;
}

// Each decoder is tried on the name as given, then under the data folder. Why a regular file that
// is there gives no image (damaged, past DEMO_MAX_IMAGE_PIXELS, ...) is noted for its report, as
// the whole-file reader notes why what is no regular file is refused.
template <class Load>
auto LoadHereOrInDataFolder(const char* name, Load load) {
  auto image = load(std::string(name));
  if (!image) image = load(Store().dataFolder + name);
  if (!image) {
    for (const std::string& path : {std::string(name), Store().dataFolder + name}) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(os::ResolvePath(path), ec)) continue;
      os::NoteRefusal(path, d3dx::kImageRefused);
      break;
    }
  }
  return image;
}

// Says why name gave no image: missing, or refused with the reason noted for it. Said with the
// path under the data folder when it is in neither place, where scene textures usually are.
void ReportNoImage(const char* kind, const char* name) {
  if (!FileExistsHereOrInDataFolder(name))
    script::ReportMissingFile(kind, Store().dataFolder + name);
  else
    script::ReportUndecodableFile(kind, script::FileExists(name) ? std::string(name) : Store().dataFolder + name);
}

// Registers the name (before the texture exists, so a failed creation stays registered), then
// creates the texture and fills every level from the whole image.
void RegisterAndUpload(const char* name, const ZQX_Bitmap& image, UINT levels) {
  TextureStore& store = Store();
  store.list.push_back({name, Ref<IDirect3DTexture8>()});
  UINT width = PowerOfTwo(image.width), height = PowerOfTwo(image.height);
  // Rounding up may give up to four times the image's pixels; past DEMO_MAX_IMAGE_PIXELS the
  // longer side is halved until the texture fits (the image is stretched over it all the same).
  while (uint64_t(width) * height > os::MaxImagePixels() && (width > 1 || height > 1)) {
    if (width >= height)
      width >>= 1;
    else
      height >>= 1;
  }
  // A texture smaller than the chain asked for gets the levels it can have (a 4 × 4 image has 3).
  UINT possible = 1;
  for (UINT side = width > height ? width : height; side > 1; side >>= 1) ++possible;
  if (levels > possible) levels = possible;
  Ref<IDirect3DTexture8> texture;
  const HRESULT made = store.device->CreateTexture(width, height, levels, 0, store.format, D3DPOOL_MANAGED, texture.put());
  if (made == D3DERR_OUTOFVIDEOMEMORY) script::Report(name, std::string("scene texture ") + d3dx::kImageOverBudget);
  if (FAILED(made)) return;
  const RECT source{0, 0, static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
  for (DWORD i = 0; i < texture->GetLevelCount(); ++i) {
    Ref<IDirect3DSurface8> surface;
    if (FAILED(texture->GetSurfaceLevel(i, surface.put()))) return;
    if (FAILED(D3DXLoadSurfaceFromMemory(surface.get(), nullptr, nullptr, image.pixels.data(), D3DFMT_A8R8G8B8,
                                         image.width * 4, nullptr, &source,
                                         D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, 0)))
      return;
  }
  store.list.back().texture = std::move(texture);
}

}  // namespace

void ZQX_SetDataFolder(const char* folder) {
  std::string& f = Store().dataFolder;
  f = folder ? folder : "";
  if (f.empty() || f.back() != '\\') f += '\\';
}

const char* ZQX_GetDataFolder() { return Store().dataFolder.c_str(); }

void ZQX_InitTextures(IDirect3DDevice8* device, D3DFORMAT format) {
  TextureStore& store = Store();
  store.list.clear();
  store.device = device;
  store.format = format;
  store.initialised = device != nullptr;
}

void ZQX_ReleaseTextures() {
  TextureStore& store = Store();
  store.list.clear();
  store.device = nullptr;
  store.initialised = false;
}

IDirect3DTexture8* ZQX_GetTexture(const char* name) {
  TextureEntry* e = Find(name);
  return e ? e->texture.get() : nullptr;
}

bool ZQX_HasTextureEntry(const char* name) { return Find(name) != nullptr; }

void ZQX_LoadTexture(const char* name) {
  if (!name || !Store().initialised || Find(name)) return;
  const std::unique_ptr<ZQX_Bitmap> image = LoadHereOrInDataFolder(name, ZQX_LoadImage);
  if (!image) return ReportNoImage("scene texture", name);
  RegisterAndUpload(name, *image, 4);
}

void ZQX_LoadTextureAlpha(const char* name, const char* alphaName) {
  if (!name || !alphaName || !Store().initialised || Find(name)) return;
  const D3DFORMAT f = Store().format;
  if (f != D3DFMT_A8R8G8B8 && f != D3DFMT_A4R4G4B4 && f != D3DFMT_A8R3G3B2) return;
  const std::unique_ptr<ZQX_Bitmap> colour = LoadHereOrInDataFolder(name, ZQX_LoadImage);
  if (!colour) return ReportNoImage("scene texture", name);
  const std::unique_ptr<ZQX_AlphaBitmap> alpha = LoadHereOrInDataFolder(alphaName, ZQX_LoadAlphaBMP);
  if (!alpha) return ReportNoImage("scene texture's alpha map", alphaName);
  ZQX_ApplyAlphaMap(*colour, *alpha);
  RegisterAndUpload(name, *colour, 1);
}

int ZQX_LoadMaterialTexture(const char* name) {
  if (!name) throw CTextureException(ZQX_ERR_NULL_TEXTURE_NAME);
  const std::string texture(name);
  if (texture.size() >= 3) {
    const std::string alphaName = texture.substr(0, texture.size() - 3) + "a";
    if (FileExistsHereOrInDataFolder(alphaName)) {
      ZQX_LoadTextureAlpha(name, alphaName.c_str());
      return 0;
    }
  }
  ZQX_LoadTexture(name);
  return 1;
}

void ZQX_RemoveTexture(const char* name) {
  if (!name || !Store().initialised) return;
  std::vector<TextureEntry>& list = Store().list;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (ZQX_SameName(it->name, name)) {
      list.erase(it);
      return;
    }
  }
}
