// BMP writing of a surface (see surface_io.h).
// Depends on: platform/d3d/device.h, platform/os/paths.h, platform/image (BMP encoding), pixel_format.
#include "platform/d3dx/surface_io.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx/pixel_format.h"
#include "platform/image/bmp_encoder.h"
#include "platform/os/paths.h"

namespace {

// Both resolutions of a saved surface: 72 dpi.
constexpr uint32_t kPixelsPerMetre = 2835;

// Writes bytes to a temporary beside path and renames it into place.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary sits beside the target so the rename stays in one directory, and the target is
  // never left half written.
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even when the write fell short, so the handle is always released.
  const bool closed = std::fclose(file) == 0;
  // The rename happens only after a full write and a successful close; on any failure the
  // temporary is removed and the target keeps its old content.
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface8* surface,
                               const PALETTEENTRY* palette, const RECT* rect) {
  // Only BMP output is supported; any other format is refused before the surface is touched.
  if (!path || !surface || format != D3DXIFF_BMP) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
  const RECT area = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
  const int width = area.right - area.left, height = area.bottom - area.top;
  const d3dx::PixelFormat* pixels = d3dx::FindPixelFormat(desc.Format);
  // The rectangle must be non-empty and lie inside the surface.
  if (!pixels || width <= 0 || height <= 0 || area.left < 0 || area.top < 0 || area.right > LONG(desc.Width) ||
      area.bottom > LONG(desc.Height))
    return D3DERR_INVALIDCALL;

  D3DLOCKED_RECT locked{};
  // With a rectangle the lock covers only that area, so row 0 of pBits is the area's top row.
  HRESULT hr = surface->LockRect(&locked, rect ? &area : nullptr, D3DLOCK_READONLY);
  if (FAILED(hr)) return hr;
  std::vector<uint32_t> argb(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    d3dx::ReadRow(*pixels, static_cast<const uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                  argb.data() + size_t(y) * width, width);
  // The surface is unlocked before encoding, which needs only the copied pixels.
  surface->UnlockRect();
  const std::vector<uint8_t> file = image::EncodeBmp24(width, height, argb, kPixelsPerMetre);
  // An empty encoding or a failed write gives E_FAIL; the path goes through os::ResolvePath first.
  return !file.empty() && WriteAtomically(os::ResolvePath(path), file) ? D3D_OK : E_FAIL;
}
