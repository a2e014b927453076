// The sprite helper (see sprite.h): the four corners are transformed on the CPU and drawn as
// pre-transformed vertices. Vertices sit at corner positions minus half a pixel because the device
// puts pixel centres on whole coordinates; an unscaled image at (x, y) then covers exactly the
// pixels x..x+w-1, y..y+h-1 with texel (i, j) on pixel (x+i, y+j).
// Depends on: platform/d3d/device.h, object.h, screen_states.h.
#include "platform/d3dx/sprite.h"

#include <cmath>

#include "platform/d3dx/object.h"
#include "platform/d3dx/screen_states.h"

namespace {

class Sprite final : public d3dx::RefCounted<ID3DXSprite> {
 public:
  explicit Sprite(IDirect3DDevice8* device) : device_(d3dx::Share(device)) {}

  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = d3dx::Share(device_.get());
    return D3D_OK;
  }

  HRESULT Begin() override {
    if (states_.Applied()) return D3DERR_INVALIDCALL;
    states_.Apply(device_.get(), d3dx::Sampling::Linear);
    return D3D_OK;
  }

  HRESULT End() override {
    if (!states_.Applied()) return D3DERR_INVALIDCALL;
    states_.Restore(device_.get());
    return D3D_OK;
  }

  HRESULT Draw(IDirect3DTexture8* texture, const RECT* srcRect, const D3DXVECTOR2* scaling,
               const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
               D3DCOLOR color) override;

 private:
  ~Sprite() override { states_.Restore(device_.get()); }

  Ref<IDirect3DDevice8> device_;
  d3dx::ScreenStates states_;
};

HRESULT Sprite::Draw(IDirect3DTexture8* texture, const RECT* srcRect, const D3DXVECTOR2* scaling,
                     const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                     D3DCOLOR color) {
  D3DSURFACE_DESC desc{};
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
    return D3DERR_INVALIDCALL;
  const RECT whole{0, 0, LONG(desc.Width), LONG(desc.Height)};
  const RECT src = srcRect ? *srcRect : whole;
  const float w = float(src.right - src.left), h = float(src.bottom - src.top);
  const D3DXVECTOR2 s = scaling ? *scaling : D3DXVECTOR2(1, 1);
  const D3DXVECTOR2 c = rotationCenter ? *rotationCenter : D3DXVECTOR2(0, 0);
  const D3DXVECTOR2 t = translation ? *translation : D3DXVECTOR2(0, 0);
  const float cs = std::cos(rotation), sn = std::sin(rotation);
  const float u0 = src.left / float(desc.Width), u1 = src.right / float(desc.Width);
  const float v0 = src.top / float(desc.Height), v1 = src.bottom / float(desc.Height);

  // Corner p -> ((p * s) - c) * Rz + c + t, then the half-pixel shift.
  auto corner = [&](float px, float py, float u, float v) {
    const float x = px * s.x - c.x, y = py * s.y - c.y;
    return d3dx::ScreenVertex{x * cs - y * sn + c.x + t.x - 0.5f, x * sn + y * cs + c.y + t.y - 0.5f, 0.0f, 1.0f,
                              color, u, v};
  };
  const d3dx::ScreenVertex tl = corner(0, 0, u0, v0), tr = corner(w, 0, u1, v0);
  const d3dx::ScreenVertex bl = corner(0, h, u0, v1), br = corner(w, h, u1, v1);
  const d3dx::ScreenVertex quad[6] = {tl, tr, bl, bl, tr, br};

  const bool own = !states_.Applied();
  if (own) states_.Apply(device_.get(), d3dx::Sampling::Linear);
  device_->SetTexture(0, texture);
  const HRESULT hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(d3dx::ScreenVertex));
  if (own) states_.Restore(device_.get());
  return hr;
}

}  // namespace

HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** sprite) {
  if (!sprite) return D3DERR_INVALIDCALL;
  *sprite = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  *sprite = new Sprite(device);
  return D3D_OK;
}
