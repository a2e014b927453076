// The off-screen render target that brackets every frame, and the F4 screenshot.
// The frame opens the target while the device's own scene is already open, so the target's
// scene is refused and every frame is drawn straight into the back buffer, which Begin clears to
// opaque black. The target's texture is never drawn into and never sampled.
// Depends on: platform/d3d, platform/d3dx (render to surface, surface saving), platform/os.
#pragma once
#include <string>

#include "platform/d3d/device.h"
#include "platform/d3dx/render_to_surface.h"

class textureRenderTarget {
 public:
  textureRenderTarget() = default;
  // Not virtual: releases what Create made, as the destructor does (a restart of the show
  // releases it before the device it was made on).
  void Release();
  virtual ~textureRenderTarget();

  // Creates the target texture (R8G8B8, else X8R8G8B8), takes its level 0 and creates the
  // render-to-surface object with the depth format chosen by depthBits and stencil. Shows a box
  // owned by the window and returns false when the texture or the object cannot be made.
  bool Create(HWND window, IDirect3DDevice8* device, UINT width, UINT height, UINT depthBits, bool stencil);
  // Start of a frame, inside the device's open scene: the target's own scene is refused (result
  // ignored), then the current target and depth buffer are cleared to opaque black and 1.0.
  void Begin(IDirect3DDevice8* device);
  // End of a frame: ends the target's scene, which was never opened, so nothing happens.
  void End();

  // Depth format of the render-to-surface object for the given depth bits and stencil flag.
  static D3DFORMAT DepthFormat(UINT depthBits, bool stencil);

 private:
  Ref<IDirect3DTexture8> texture_;
  Ref<ID3DXRenderToSurface> renderToSurface_;
  Ref<IDirect3DSurface8> surface_;
};

// Name of the screenshot file for a DemoTime: "image%d.bmp".
std::string ScreenshotName(int demoTime);

// Saves the last presented frame as image<time>.bmp in the current directory. Every failure
// (display mode, image surface, front-buffer copy, file) is silent.
// Returns the path of the file written, or "" when nothing was saved.
std::string SaveScreenshot(IDirect3DDevice8* device, int demoTime);
