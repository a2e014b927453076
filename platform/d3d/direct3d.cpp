// The adapter object: the desktop display mode and device creation on the focus window.
// Depends on: platform/d3d/device_impl.h, SDL2 (for the desktop mode when a display is open).
#include <SDL.h>

#include "platform/d3d/device_impl.h"

namespace d3d {
namespace {

class Direct3D final : public RefCounted<IDirect3D8> {
 public:
  UINT GetAdapterCount() override { return 1; }

  // The desktop mode: SDL's when a display is open, else the headless 1024 x 768.
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != D3DADAPTER_DEFAULT || !mode) return D3DERR_INVALIDCALL;
    *mode = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    SDL_DisplayMode desktop{};
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
      mode->Width = static_cast<UINT>(desktop.w);
      mode->Height = static_cast<UINT>(desktop.h);
      if (desktop.refresh_rate > 0) mode->RefreshRate = static_cast<UINT>(desktop.refresh_rate);
    }
    return D3D_OK;
  }

  // The device draws to the presentation window if given, else to the focus window.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override {
    if (adapter != D3DADAPTER_DEFAULT || !params || !device) return D3DERR_INVALIDCALL;
    HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
    if (!window) return D3DERR_INVALIDCALL;
    D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    if (IDirect3DDevice8* kept = TakeLentDevice(creation, params)) return *device = kept, D3D_OK;
    return Device::Create(window, creation, params, device);
  }

 private:
  ~Direct3D() override = default;
};

}  // namespace
}  // namespace d3d

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  return new d3d::Direct3D();
}
