// BMP writing of a surface (see surface_io.h).
// Depends on: platform/d3d/device.h, platform/os/paths.h, pixel_format.
#include "platform/d3dx/surface_io.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx/pixel_format.h"
#include "platform/os/paths.h"

namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xffff);
  Put16(p + 2, v >> 16);
}

// The whole file: 14-byte file header, 40-byte info header, rows bottom-up as B, G, R.
std::vector<uint8_t> EncodeBmp(const std::vector<uint32_t>& argb, int width, int height) {
  const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> file(54 + row * height, 0);
  uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<uint32_t>(file.size()));
  Put32(h + 10, 54);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<uint32_t>(width));
  Put32(h + 22, static_cast<uint32_t>(height));
  Put16(h + 26, 1);
  Put16(h + 28, 24);
  Put32(h + 34, static_cast<uint32_t>(row * height));
  Put32(h + 38, 2835);  // 72 dpi
  Put32(h + 42, 2835);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = file.data() + 54 + row * (height - 1 - y);
    const uint32_t* in = argb.data() + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      out[3 * x] = in[x] & 0xff;
      out[3 * x + 1] = (in[x] >> 8) & 0xff;
      out[3 * x + 2] = (in[x] >> 16) & 0xff;
    }
  }
  return file;
}

// Writes bytes to a temporary beside path and renames it into place.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface8* surface,
                               const PALETTEENTRY* palette, const RECT* rect) {
  if (!path || !surface || format != D3DXIFF_BMP) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC desc{};
  if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
  const RECT area = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
  const int width = area.right - area.left, height = area.bottom - area.top;
  const d3dx::PixelFormat* pixels = d3dx::FindPixelFormat(desc.Format);
  if (!pixels || width <= 0 || height <= 0 || area.left < 0 || area.top < 0 || area.right > LONG(desc.Width) ||
      area.bottom > LONG(desc.Height))
    return D3DERR_INVALIDCALL;

  D3DLOCKED_RECT locked{};
  HRESULT hr = surface->LockRect(&locked, rect ? &area : nullptr, D3DLOCK_READONLY);
  if (FAILED(hr)) return hr;
  std::vector<uint32_t> argb(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    d3dx::ReadRow(*pixels, static_cast<const uint8_t*>(locked.pBits) + ptrdiff_t(y) * locked.Pitch,
                  argb.data() + size_t(y) * width, width);
  surface->UnlockRect();
  return WriteAtomically(os::ResolvePath(path), EncodeBmp(argb, width, height)) ? D3D_OK : E_FAIL;
}
