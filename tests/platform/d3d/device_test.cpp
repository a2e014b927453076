// Device creation, scenes, clears, state storage with its defaults, resources, render targets
// and presentation, on a headless device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/device_fixture.h"

namespace d3dtest {
namespace {

D3DPRESENT_PARAMETERS FullScreen(UINT w, UINT h, D3DFORMAT format) {
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = w;
  p.BackBufferHeight = h;
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24X8;
  return p;
}

TEST(Direct3DTest, OnlyTheKnownVersionCreatesTheObject) {
  EXPECT_EQ(Direct3DCreate8(219), nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  EXPECT_GT(mode.Width, 0u);
  d3d->Release();
}

TEST_F(DeviceTest, CreationTable) {
  struct Case {
    UINT width, height;
    D3DFORMAT format;
    bool ok;
  } cases[] = {
      {1024, 768, D3DFMT_X8R8G8B8, true}, {320, 200, D3DFMT_A8R8G8B8, true}, {320, 200, D3DFMT_R8G8B8, true},
      {320, 200, D3DFMT_R5G6B5, true},    {320, 200, D3DFMT_A1R5G5B5, true}, {320, 200, D3DFMT_P8, false},
      {320, 200, D3DFMT_A8, false},       {320, 200, D3DFMT_L8, false},      {0, 0, D3DFMT_A8R8G8B8, false},
      {320, 200, D3DFMT_D24X8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
    HRESULT hr = Recreate(FullScreen(c.width, c.height, c.format));
    EXPECT_EQ(SUCCEEDED(hr), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(device_);
      continue;
    }
    Ref<IDirect3DSurface8> back, depth;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, back.put()), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(desc.Width, c.width);
    EXPECT_EQ(desc.Height, c.height);
    ASSERT_EQ(device_->GetDepthStencilSurface(depth.put()), D3D_OK);
    depth->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_D24X8);
    D3DDISPLAYMODE mode{};
    device_->GetDisplayMode(&mode);
    EXPECT_EQ(mode.Width, c.width);
    EXPECT_EQ(mode.Format, c.format);
  }
}

TEST_F(DeviceTest, WindowedZeroSizeTakesTheClientArea) {
  D3DPRESENT_PARAMETERS p{};
  p.Windowed = TRUE;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24X8;
  ASSERT_EQ(Recreate(p), D3D_OK);
  EXPECT_EQ(width_, kWidth);
  EXPECT_EQ(height_, kHeight);
  D3DDISPLAYMODE mode{};
  device_->GetDisplayMode(&mode);
  EXPECT_EQ(mode.Width, 1024u);  // the (headless) desktop
  EXPECT_EQ(mode.Height, 768u);
  D3DDEVICE_CREATION_PARAMETERS creation{};
  ASSERT_EQ(device_->GetCreationParameters(&creation), D3D_OK);
  EXPECT_EQ(creation.hFocusWindow, window_.get());
  EXPECT_EQ(creation.BehaviorFlags, D3DCREATE_HARDWARE_VERTEXPROCESSING);
  EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_HAL);
}

TEST_F(DeviceTest, WithoutDepthBufferZIsOffAndZClearsFail) {
  D3DPRESENT_PARAMETERS p{};
  p.Windowed = TRUE;
  p.BackBufferFormat = D3DFMT_X8R8G8B8;
  ASSERT_EQ(Recreate(p), D3D_OK);
  DWORD z = 99;
  device_->GetRenderState(D3DRS_ZENABLE, &z);
  EXPECT_EQ(z, static_cast<DWORD>(D3DZB_FALSE));
  Ref<IDirect3DSurface8> depth;
  EXPECT_TRUE(FAILED(device_->GetDepthStencilSurface(depth.put())));
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, CursorCallsAndStencilClears) {
  EXPECT_EQ(device_->ShowCursor(FALSE), TRUE);  // returns the previous visibility
  EXPECT_EQ(device_->ShowCursor(FALSE), FALSE);
  device_->SetCursorPosition(400, 300, D3DCURSOR_IMMEDIATE_UPDATE);
  // D24X8 has no stencil to clear.
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, NestedBeginSceneFailsAndChangesNothing) {
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->BeginScene(), D3D_OK);
  EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->EndScene(), D3D_OK);  // still exactly one scene open
  EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ClearFillsTheViewportAndTheRectangles) {
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), D3D_OK);
  D3DRECT rect{4, 4, 12, 10};
  ASSERT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  // A viewport limits the clear; write masks do not.
  D3DVIEWPORT8 vp{32, 32, 16, 16, 0.0f, 1.0f};
  ASSERT_EQ(device_->SetViewport(&vp), D3D_OK);
  device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 1, 1), 0xFFFF0000));
  EXPECT_TRUE(Near(At(f, 8, 7), 0xFF00FF00));
  EXPECT_TRUE(Near(At(f, 12, 7), 0xFFFF0000));  // right edge is exclusive
  EXPECT_TRUE(Near(At(f, 40, 40), 0xFF0000FF));
  EXPECT_TRUE(Near(At(f, 50, 40), 0xFFFF0000));
  EXPECT_TRUE(Near(At(f, 40, 31), 0xFFFF0000));
}

TEST_F(DeviceTest, FreshDeviceDefaultsAndGetReturnsSet) {
  struct RenderCase {
    D3DRENDERSTATETYPE state;
    DWORD value;
  } defaults[] = {
      {D3DRS_ZENABLE, D3DZB_TRUE},      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},     {D3DRS_ZWRITEENABLE, TRUE},
      {D3DRS_CULLMODE, D3DCULL_CCW},    {D3DRS_FILLMODE, D3DFILL_SOLID},     {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},   {D3DRS_DESTBLEND, D3DBLEND_ZERO},   {D3DRS_ALPHABLENDENABLE, FALSE},
      {D3DRS_LIGHTING, TRUE},           {D3DRS_AMBIENT, 0},                  {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_FOGENABLE, FALSE},         {D3DRS_FOGEND, FloatBits(1.0f)},     {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF}, {D3DRS_COLORWRITEENABLE, 0xF},      {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
      {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
      {D3DRS_LOCALVIEWER, TRUE},        {D3DRS_CLIPPING, TRUE},              {D3DRS_DITHERENABLE, FALSE},
  };
  for (const RenderCase& c : defaults) {
    DWORD v = 0xDEADBEEF;
    ASSERT_EQ(device_->GetRenderState(c.state, &v), D3D_OK);
    EXPECT_EQ(v, c.value) << "render state " << c.state;
    ASSERT_EQ(device_->SetRenderState(c.state, c.value + 1), D3D_OK);
    device_->GetRenderState(c.state, &v);
    EXPECT_EQ(v, c.value + 1) << "render state " << c.state;
  }
  struct StageCase {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  } stages[] = {
      {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {1, D3DTSS_COLOROP, D3DTOP_DISABLE}, {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
      {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},  {0, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {0, D3DTSS_COLORARG2, D3DTA_CURRENT},
      {3, D3DTSS_TEXCOORDINDEX, 3},         {0, D3DTSS_MAGFILTER, D3DTEXF_POINT}, {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
      {7, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {0, D3DTSS_MAXANISOTROPY, 1}, {2, D3DTSS_TEXTURETRANSFORMFLAGS, 0},
  };
  for (const StageCase& c : stages) {
    DWORD v = 0xDEADBEEF;
    ASSERT_EQ(device_->GetTextureStageState(c.stage, c.type, &v), D3D_OK);
    EXPECT_EQ(v, c.value) << "stage " << c.stage << " state " << c.type;
    device_->SetTextureStageState(c.stage, c.type, c.value + 5);
    device_->GetTextureStageState(c.stage, c.type, &v);
    EXPECT_EQ(v, c.value + 5);
  }
  DWORD v;
  EXPECT_EQ(device_->GetTextureStageState(8, D3DTSS_COLOROP, &v), D3DERR_INVALIDCALL);

  // Transforms: identity by default, any WORLDMATRIX(n) up to 255.
  D3DMATRIX m{}, got{};
  for (int i = 0; i < 16; ++i) (&m._11)[i] = static_cast<float>(i + 1);
  const D3DTRANSFORMSTATETYPE transforms[] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE1,
                                              D3DTS_WORLD, D3DTS_WORLDMATRIX(1), D3DTS_WORLDMATRIX(255)};
  for (D3DTRANSFORMSTATETYPE t : transforms) {
    ASSERT_EQ(device_->GetTransform(t, &got), D3D_OK);
    EXPECT_EQ(got._11, 1.0f);
    EXPECT_EQ(got._12, 0.0f);
    EXPECT_EQ(got._44, 1.0f);
    ASSERT_EQ(device_->SetTransform(t, &m), D3D_OK);
    device_->GetTransform(t, &got);
    EXPECT_EQ(std::memcmp(&got, &m, sizeof m), 0) << "transform " << t;
  }
  EXPECT_EQ(device_->SetTransform(D3DTS_WORLDMATRIX(256), &m), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(5), &m), D3DERR_INVALIDCALL);

  D3DVIEWPORT8 vp{};
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, static_cast<DWORD>(kWidth));
  EXPECT_EQ(vp.MaxZ, 1.0f);

  D3DMATERIAL8 material{{1, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f, 0.4f}, {}, {}, 7.0f}, gotMaterial{};
  device_->SetMaterial(&material);
  device_->GetMaterial(&gotMaterial);
  EXPECT_EQ(std::memcmp(&material, &gotMaterial, sizeof material), 0);

  // A light enabled without being set is the default white directional light along +z.
  D3DLIGHT8 light{};
  EXPECT_EQ(device_->GetLight(3, &light), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->LightEnable(3, TRUE), D3D_OK);
  ASSERT_EQ(device_->GetLight(3, &light), D3D_OK);
  EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(light.Diffuse.r, 1.0f);
  EXPECT_EQ(light.Direction.z, 1.0f);
  BOOL enabled = FALSE;
  device_->GetLightEnable(3, &enabled);
  EXPECT_TRUE(enabled);
  light.Type = D3DLIGHT_POINT;
  light.Range = 12.0f;
  device_->SetLight(100, &light);
  D3DLIGHT8 gotLight{};
  device_->GetLight(100, &gotLight);
  EXPECT_EQ(gotLight.Range, 12.0f);

  float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8}, gotConstants[8] = {};
  ASSERT_EQ(device_->SetVertexShaderConstant(94, constants, 2), D3D_OK);
  device_->GetVertexShaderConstant(94, gotConstants, 2);
  EXPECT_EQ(gotConstants[7], 8.0f);
  EXPECT_EQ(device_->SetVertexShaderConstant(95, constants, 2), D3DERR_INVALIDCALL);

  DWORD shader = 0;
  device_->SetVertexShader(0x112);
  device_->GetVertexShader(&shader);
  EXPECT_EQ(shader, 0x112u);
}

TEST_F(DeviceTest, BoundResourcesAreHeldAndReturned) {
  const size_t live = LiveDeviceObjects();
  Ref<IDirect3DTexture8> texture = SolidTexture(4, 0xFF00FF00);
  const size_t textureObjects = LiveDeviceObjects() - live;  // the texture and its level
  Ref<IDirect3DVertexBuffer8> vb;
  Ref<IDirect3DIndexBuffer8> ib;
  ASSERT_EQ(device_->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0x112, D3DPOOL_DEFAULT, vb.put()), D3D_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, ib.put()), D3D_OK);
  device_->SetTexture(1, texture.get());
  device_->SetStreamSource(2, vb.get(), 32);
  device_->SetIndices(ib.get(), 7);
  IDirect3DTexture8* raw = texture.get();
  texture.reset();  // the device keeps its own reference
  Ref<IDirect3DBaseTexture8> got;
  ASSERT_EQ(device_->GetTexture(1, got.put()), D3D_OK);
  EXPECT_EQ(got.get(), raw);
  EXPECT_EQ(got->GetLevelCount(), 1u);
  Ref<IDirect3DVertexBuffer8> gotVb;
  UINT stride = 0;
  device_->GetStreamSource(2, gotVb.put(), &stride);
  EXPECT_EQ(gotVb.get(), vb.get());
  EXPECT_EQ(stride, 32u);
  Ref<IDirect3DIndexBuffer8> gotIb;
  UINT base = 0;
  device_->GetIndices(gotIb.put(), &base);
  EXPECT_EQ(gotIb.get(), ib.get());
  EXPECT_EQ(base, 7u);
  D3DVERTEXBUFFER_DESC desc{};
  vb->GetDesc(&desc);
  EXPECT_EQ(desc.FVF, 0x112u);
  EXPECT_EQ(desc.Size, 96u);
  // The texture and the two buffers live until unbound and released.
  EXPECT_EQ(LiveDeviceObjects(), live + textureObjects + 2);
  device_->SetTexture(1, nullptr);
  device_->SetStreamSource(2, nullptr, 0);
  device_->SetIndices(nullptr, 0);
  EXPECT_EQ(LiveDeviceObjects(), live + textureObjects + 2);  // the test's own references hold them
  got.reset(), gotVb.reset(), gotIb.reset(), vb.reset(), ib.reset();
  EXPECT_EQ(LiveDeviceObjects(), live);
}

TEST_F(DeviceTest, TextureLevelsLocksAndPools) {
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(device_->CreateTexture(100, 60, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  EXPECT_EQ(texture->GetLevelCount(), 7u);  // 100x60 down to 1x1
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(2, &desc);
  EXPECT_EQ(desc.Width, 25u);
  EXPECT_EQ(desc.Height, 15u);
  D3DLOCKED_RECT locked{};
  RECT rect{10, 5, 20, 8};
  ASSERT_EQ(texture->LockRect(0, &locked, &rect, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 400);
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
  EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
  EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
  RECT outside{90, 50, 101, 60};
  EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(texture->LockRect(7, &locked, nullptr, 0), D3DERR_INVALIDCALL);

  // Level surfaces count on their texture.
  Ref<IDirect3DSurface8> level;
  ASSERT_EQ(texture->GetSurfaceLevel(1, level.put()), D3D_OK);
  level->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 50u);
  ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 200);
  level->UnlockRect();

  Ref<IDirect3DTexture8> target;
  ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R8G8B8, D3DPOOL_DEFAULT, target.put()),
            D3D_OK);
  EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // default pool: not lockable
  Ref<IDirect3DTexture8> bad;
  EXPECT_EQ(device_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, bad.put()), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, bad.put()), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, bad.put()), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, bad.put()),
            D3DERR_INVALIDCALL);
}

// A level given whole is what its lock reads; a level never written reads zero at its first lock.
// Texture memory (DEMO_MAX_TEXTURE_BYTES) is every level of every live texture, in each format's
// bytes; a texture past what is left is refused and takes nothing, and a released one gives its
// bytes back. Render targets count too.
TEST_F(DeviceTest, TextureMemoryIsTakenAndGivenBack) {
  setenv("DEMO_MAX_TEXTURE_BYTES", "1048576", 1);
  constexpr UINT kChain = (256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1) * 4;
  EXPECT_EQ(device_->GetAvailableTextureMem(), 1048576u);
  Ref<IDirect3DTexture8> textures[4];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(device_->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, textures[i].put()), D3D_OK);
    EXPECT_EQ(device_->GetAvailableTextureMem(), 1048576u - (i + 1) * kChain);
  }
  EXPECT_EQ(device_->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, textures[3].put()),
            D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(textures[3].get(), nullptr);
  EXPECT_EQ(device_->GetAvailableTextureMem(), 1048576u - 3 * kChain);
  // The 4 bytes left still take a 16-bit texel (two bytes), but not a 32-bit 1 x 2.
  ASSERT_EQ(device_->CreateTexture(1, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, textures[3].put()),
            D3D_OK);
  EXPECT_EQ(device_->GetAvailableTextureMem(), 2u);
  Ref<IDirect3DTexture8> more;
  EXPECT_EQ(device_->CreateTexture(1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, more.put()), D3DERR_OUTOFVIDEOMEMORY);
  textures[0].reset();
  textures[3].reset();
  EXPECT_EQ(device_->GetAvailableTextureMem(), 1048576u - 2 * kChain);
  EXPECT_EQ(device_->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, textures[0].put()), D3D_OK);
  unsetenv("DEMO_MAX_TEXTURE_BYTES");
}

TEST_F(DeviceTest, TakenTextureLevelsAndFreshLevels) {
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(device_->CreateTexture(4, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  std::vector<uint32_t> pixels = {1, 2, 3, 4, 5, 6, 7, 0xff00ff00};
  ASSERT_EQ(TakeTextureLevel(texture.get(), 0, std::move(pixels)), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto* words = static_cast<const uint32_t*>(locked.pBits);
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(words[7], 0xff00ff00u);
  // Refused while locked, for another pixel count, another level or a texture that is not a
  // lockable 32-bit one; the refused pixels stay the caller's.
  std::vector<uint32_t> again(8, 9);
  EXPECT_EQ(TakeTextureLevel(texture.get(), 0, std::move(again)), D3DERR_INVALIDCALL);
  EXPECT_EQ(again.size(), 8u);
  texture->UnlockRect(0);
  std::vector<uint32_t> wrongSize(3, 9);
  EXPECT_EQ(TakeTextureLevel(texture.get(), 1, std::move(wrongSize)), D3DERR_INVALIDCALL);
  EXPECT_EQ(wrongSize.size(), 3u);
  std::vector<uint32_t> two(2, 9);
  EXPECT_EQ(TakeTextureLevel(texture.get(), 2, std::move(two)), D3DERR_INVALIDCALL);
  Ref<IDirect3DTexture8> small, target;
  ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, small.put()), D3D_OK);
  EXPECT_EQ(TakeTextureLevel(small.get(), 0, std::move(two)), D3DERR_INVALIDCALL);
  ASSERT_EQ(device_->CreateTexture(2, 1, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, target.put()),
            D3D_OK);
  EXPECT_EQ(TakeTextureLevel(target.get(), 0, std::move(two)), D3DERR_INVALIDCALL);
  EXPECT_EQ(TakeTextureLevel(nullptr, 0, std::move(two)), D3DERR_INVALIDCALL);

  ASSERT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3D_OK);
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[0], 0u);
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[1], 0u);
  texture->UnlockRect(1);
}

TEST_F(DeviceTest, RenderTargetSwitchAndBack) {
  Ref<IDirect3DTexture8> texture;
  ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, texture.put()),
            D3D_OK);
  Ref<IDirect3DSurface8> surface, depth, savedTarget, savedDepth;
  ASSERT_EQ(texture->GetSurfaceLevel(0, surface.put()), D3D_OK);
  ASSERT_EQ(device_->CreateDepthStencilSurface(32, 32, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, depth.put()), D3D_OK);
  ASSERT_EQ(device_->GetRenderTarget(savedTarget.put()), D3D_OK);
  ASSERT_EQ(device_->GetDepthStencilSurface(savedDepth.put()), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  D3DVIEWPORT8 small{4, 4, 8, 8, 0.0f, 1.0f};
  device_->SetViewport(&small);
  ASSERT_EQ(device_->SetRenderTarget(surface.get(), depth.get()), D3D_OK);
  D3DVIEWPORT8 vp{};
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, 32u);
  Ref<IDirect3DSurface8> current;
  device_->GetRenderTarget(current.put());
  EXPECT_EQ(current.get(), surface.get());
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0), D3D_OK);

  ASSERT_EQ(device_->SetRenderTarget(savedTarget.get(), savedDepth.get()), D3D_OK);
  device_->GetViewport(&vp);
  EXPECT_EQ(vp.Width, static_cast<DWORD>(kWidth));
  // The texture now holds red: draw it over the back buffer.
  device_->SetTexture(0, texture.get());
  device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  Quad(0, 0, 16, 16, 0xFFFFFFFF);
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 8, 8), 0xFFFF0000));
  EXPECT_TRUE(Near(At(f, 40, 40), 0xFF0000FF));

  // Only colour targets and depth surfaces are accepted.
  Ref<IDirect3DSurface8> image;
  ASSERT_EQ(device_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, image.put()), D3D_OK);
  EXPECT_EQ(device_->SetRenderTarget(image.get(), nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device_->SetRenderTarget(nullptr, surface.get()), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, PresentKeepsTheFrameForReadBack) {
  std::vector<uint32_t> pixels(kWidth * kHeight);
  EXPECT_FALSE(device_->ReadPresentedFrame(pixels.data(), kWidth, kHeight));  // nothing presented yet
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
  std::vector<uint32_t> f = Frame();
  EXPECT_TRUE(Near(At(f, 20, 20), 0xFF336699, 0));
  EXPECT_EQ(device_->Counters().presents, 1u);
  // Drawing after the present does not change the kept frame.
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
  ASSERT_TRUE(device_->ReadPresentedFrame(pixels.data(), kWidth, kHeight));
  EXPECT_TRUE(Near(pixels[20 * kWidth + 20], 0xFF336699, 0));
  EXPECT_FALSE(device_->ReadPresentedFrame(pixels.data(), kWidth + 1, kHeight));

  // The front buffer copy covers the display mode; the frame sits at its top-left.
  D3DDISPLAYMODE mode{};
  device_->GetDisplayMode(&mode);
  Ref<IDirect3DSurface8> shot;
  ASSERT_EQ(device_->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, shot.put()), D3D_OK);
  ASSERT_EQ(device_->GetFrontBuffer(shot.get()), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(shot->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  auto pixel = [&](int x, int y) {
    uint32_t p;
    std::memcpy(&p, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    return p;
  };
  EXPECT_TRUE(Near(pixel(10, 10), 0xFF336699, 0));
  EXPECT_TRUE(Near(pixel(100, 100), 0xFF000000, 0));
  shot->UnlockRect();
}

TEST_F(DeviceTest, ResourcesOutliveTheDevice) {
  Ref<IDirect3DTexture8> texture = SolidTexture(4, 0xFFFFFFFF);
  Ref<IDirect3DVertexBuffer8> vb;
  ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, vb.put()), D3D_OK);
  device_->SetTexture(0, texture.get());
  device_.reset();
  // Still usable as memory, released later without a device.
  BYTE* data = nullptr;
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  Ref<IDirect3DDevice8> owner;
  EXPECT_TRUE(FAILED(texture->GetDevice(owner.put())));
}

}  // namespace
}  // namespace d3dtest
