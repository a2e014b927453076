// The sprite helper (see sprite.h): the four corners are transformed on the CPU and drawn as
// pre-transformed vertices. Vertices sit at corner positions minus half a pixel because the device
// puts pixel centres on whole coordinates; an unscaled image at (x, y) then covers exactly the
// pixels x..x+w-1, y..y+h-1 with texel (i, j) on pixel (x+i, y+j).
// Depends on: platform/d3d/device.h, object.h, screen_states.h.
#include "platform/d3dx/sprite.h"

#include <cmath>
#include <vector>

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
  HRESULT DrawCopies(IDirect3DTexture8* texture, const D3DXSPRITECOPY* copies, UINT count) override;

 private:
  // The six vertices (two triangles) of src of the texture level desc describes, drawn with the
  // given transform and colour, into quad.
  static void Quad(const D3DSURFACE_DESC& desc, const RECT& src, const D3DXVECTOR2& s, const D3DXVECTOR2& c,
                   float rotation, const D3DXVECTOR2& t, D3DCOLOR color, d3dx::ScreenVertex* quad);
  // Draws count quads of six vertices with the sprite's states, bracketing itself outside Begin/End.
  HRESULT DrawQuads(IDirect3DTexture8* texture, const d3dx::ScreenVertex* vertices, UINT count);

  ~Sprite() override { states_.Restore(device_.get()); }

  Ref<IDirect3DDevice8> device_;
  d3dx::ScreenStates states_;
  std::vector<d3dx::ScreenVertex> copyVertices_;  // kept between layered draws: no allocation once warm
};

void Sprite::Quad(const D3DSURFACE_DESC& desc, const RECT& src, const D3DXVECTOR2& s, const D3DXVECTOR2& c,
                  float rotation, const D3DXVECTOR2& t, D3DCOLOR color, d3dx::ScreenVertex* quad) {
  const float w = float(src.right - src.left), h = float(src.bottom - src.top);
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
  quad[0] = tl, quad[1] = tr, quad[2] = bl, quad[3] = bl, quad[4] = tr, quad[5] = br;
}

HRESULT Sprite::DrawQuads(IDirect3DTexture8* texture, const d3dx::ScreenVertex* vertices, UINT count) {
  const bool own = !states_.Applied();
  if (own) states_.Apply(device_.get(), d3dx::Sampling::Linear);
  device_->SetTexture(0, texture);
  const HRESULT hr = count == 1 ? device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(d3dx::ScreenVertex))
                                : device_->DrawLayeredQuadsUP(count, vertices, sizeof(d3dx::ScreenVertex));
  if (own) states_.Restore(device_.get());
  return hr;
}

HRESULT Sprite::Draw(IDirect3DTexture8* texture, const RECT* srcRect, const D3DXVECTOR2* scaling,
                     const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                     D3DCOLOR color) {
  D3DSURFACE_DESC desc{};
  if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
    return D3DERR_INVALIDCALL;
  const RECT whole{0, 0, LONG(desc.Width), LONG(desc.Height)};
  d3dx::ScreenVertex quad[6];
  Quad(desc, srcRect ? *srcRect : whole, scaling ? *scaling : D3DXVECTOR2(1, 1),
       rotationCenter ? *rotationCenter : D3DXVECTOR2(0, 0), rotation,
       translation ? *translation : D3DXVECTOR2(0, 0), color, quad);
  return DrawQuads(texture, quad, 1);
}

HRESULT Sprite::DrawCopies(IDirect3DTexture8* texture, const D3DXSPRITECOPY* copies, UINT count) {
  D3DSURFACE_DESC desc{};
  if (!texture || (count && !copies) || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
    return D3DERR_INVALIDCALL;
  if (count == 0) return D3D_OK;
  const RECT whole{0, 0, LONG(desc.Width), LONG(desc.Height)};
  copyVertices_.resize(size_t{count} * 6);
  for (UINT i = 0; i < count; ++i) {
    const D3DXSPRITECOPY& c = copies[i];
    Quad(desc, whole, c.scaling, c.rotationCenter, c.rotation, c.translation, c.color, &copyVertices_[size_t{i} * 6]);
  }
  return DrawQuads(texture, copyVertices_.data(), count);
}

}  // namespace

HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** sprite) {
  if (!sprite) return D3DERR_INVALIDCALL;
  *sprite = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  *sprite = new Sprite(device);
  return D3D_OK;
}
