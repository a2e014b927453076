// A lent device after a show that changed every kind of state: CreateDevice hands it out reset,
// with every state a fresh device has, the show's resources released, and it draws exactly as a
// fresh device does (pixels and counters), also after the show's window, made on the lent
// window's context, is gone. It is not handed out while another holder has it, nor for other
// buffers.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/window/window.h"
#include "tests/support/device_fixture.h"
#include "platform/window/headless_device.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

D3DPRESENT_PARAMETERS Params(D3DFORMAT format = D3DFMT_A8R8G8B8, UINT width = kWidth) {
  D3DPRESENT_PARAMETERS p{};
  p.Windowed = FALSE;
  p.BackBufferWidth = width;
  p.BackBufferHeight = kHeight;
  p.BackBufferFormat = format;
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_DISCARD;
  p.EnableAutoDepthStencil = TRUE;
  p.AutoDepthStencilFormat = D3DFMT_D24X8;
  return p;
}

// What a show leaves behind: states of every kind changed, resources bound and given up by the
// show itself (only the device still holds them), a vertex shader, another render target and
// output size, a frame presented.
void PlayMessyShow(IDirect3DDevice8* device) {
  Ref<IDirect3DTexture8> texture, target;
  ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put()), D3D_OK);
  ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                  target.put()),
            D3D_OK);
  Ref<IDirect3DVertexBuffer8> vertices;
  ASSERT_EQ(device->CreateVertexBuffer(3 * sizeof(d3dtest::ColorVertex), 0, d3dtest::kColorFvf, D3DPOOL_MANAGED,
                                       vertices.put()),
            D3D_OK);
  Ref<IDirect3DIndexBuffer8> indices;
  ASSERT_EQ(device->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, indices.put()), D3D_OK);
  const DWORD declaration[] = {0x20000000, 0x40020000, 0xFFFFFFFF};  // stream 0, v0 = float3; end
  DWORD shader = 0;
  ASSERT_EQ(device->CreateVertexShader(declaration, nullptr, &shader, 0), D3D_OK);

  for (auto [state, value] : std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>{
           {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
           {D3DRS_ZFUNC, D3DCMP_NEVER}, {D3DRS_CULLMODE, D3DCULL_NONE}, {D3DRS_FOGENABLE, TRUE},
           {D3DRS_FOGCOLOR, 0xff00ff00}, {D3DRS_COLORWRITEENABLE, 0x1}, {D3DRS_LIGHTING, FALSE},
           {D3DRS_AMBIENT, 0xff808080}, {D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAREF, 0x80},
           {D3DRS_FILLMODE, D3DFILL_WIREFRAME}, {D3DRS_TEXTUREFACTOR, 0xff123456}, {D3DRS_ZWRITEENABLE, FALSE}})
    device->SetRenderState(state, value);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetTexture(0, texture.get());
  device->SetTexture(1, texture.get());
  D3DMATRIX scaled{};
  scaled._11 = scaled._22 = scaled._33 = 0.5f;
  scaled._44 = 1.0f;
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD, D3DTS_TEXTURE0}) device->SetTransform(t, &scaled);
  D3DMATERIAL8 material{};
  material.Emissive = {1.0f, 0.0f, 0.0f, 1.0f};
  device->SetMaterial(&material);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};
  device->SetLight(3, &light);
  device->LightEnable(3, TRUE);
  const float constant[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  device->SetVertexShaderConstant(5, constant, 1);
  device->SetStreamSource(0, vertices.get(), sizeof(d3dtest::ColorVertex));
  device->SetIndices(indices.get(), 2);
  device->SetVertexShader(shader);
  Ref<IDirect3DSurface8> level;
  target->GetSurfaceLevel(0, level.put());
  device->SetRenderTarget(level.get(), nullptr);
  D3DVIEWPORT8 viewport{4, 4, 16, 16, 0.25f, 0.5f};
  device->SetViewport(&viewport);
  device->SetOutputSize(kWidth * 2, kHeight * 2, 2);
  device->BeginScene();
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  device->BeginScene();  // left open
}

// The same frame on any device: a clear, then unlit and lit geometry and a screen-space quad, each
// drawn with the states as the device has them.
std::vector<uint32_t> DrawReference(IDirect3DDevice8* device) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040, 1.0f, 0);
  device->BeginScene();
  const d3dtest::ColorVertex lit[] = {
      {-1.0f, -1.0f, 0.5f, 0xffff0000, 0, 0}, {-1.0f, 1.0f, 0.5f, 0xff00ff00, 0, 1}, {1.0f, -1.0f, 0.5f, 0xff0000ff, 1, 0}};
  device->SetVertexShader(d3dtest::kColorFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, lit, sizeof lit[0]);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  const d3dtest::ColorVertex unlit[] = {
      {1.0f, 1.0f, 0.2f, 0xffff0000, 0, 0}, {1.0f, -0.2f, 0.2f, 0xff00ff00, 0, 1}, {-0.2f, 1.0f, 0.2f, 0xff0000ff, 1, 0}};
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, unlit, sizeof unlit[0]);
  const d3dtest::ScreenVertex quad[] = {{8, 8, 0.9f, 1, 0x80ffff00, 0, 0},
                                        {40, 8, 0.9f, 1, 0x80ffff00, 1, 0},
                                        {8, 40, 0.9f, 1, 0x80ffff00, 0, 1},
                                        {40, 40, 0.9f, 1, 0x80ffff00, 1, 1}};
  device->SetVertexShader(d3dtest::kScreenFvf);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  EXPECT_TRUE(device->ReadPresentedFrame(pixels.data(), kWidth, kHeight));
  return pixels;
}

// Every recorded state read back through the Get calls, as one block of words.
std::vector<DWORD> RecordedState(IDirect3DDevice8* device) {
  std::vector<DWORD> words;
  auto add = [&](const void* data, size_t size) {
    const size_t at = words.size();
    words.resize(at + (size + 3) / 4);
    std::memcpy(words.data() + at, data, size);
  };
  for (DWORD s = 0; s < D3D_RENDERSTATE_COUNT; ++s) {
    DWORD v = 0;
    device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v);
    words.push_back(v);
  }
  for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
    for (DWORD t = 0; t < D3D_TEXTURESTAGESTATE_COUNT; ++t) {
      DWORD v = 0;
      device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t), &v);
      words.push_back(v);
      Ref<IDirect3DBaseTexture8> texture;
      device->GetTexture(stage, texture.put());
      words.push_back(texture ? 1 : 0);
    }
  for (D3DTRANSFORMSTATETYPE t : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD, D3DTS_TEXTURE0}) {
    D3DMATRIX m{};
    device->GetTransform(t, &m);
    add(&m, sizeof m);
  }
  D3DVIEWPORT8 viewport{};
  device->GetViewport(&viewport);
  add(&viewport, sizeof viewport);
  D3DMATERIAL8 material{};
  device->GetMaterial(&material);
  add(&material, sizeof material);
  BOOL enabled = FALSE;
  words.push_back(device->GetLightEnable(3, &enabled) == D3D_OK ? 1 : 0);
  float constant[4] = {};
  device->GetVertexShaderConstant(5, constant, 1);
  add(constant, sizeof constant);
  DWORD shader = 0;
  device->GetVertexShader(&shader);
  words.push_back(shader);
  Ref<IDirect3DVertexBuffer8> stream;
  UINT stride = 0;
  device->GetStreamSource(0, stream.put(), &stride);
  words.push_back(stream ? 1 : 0);
  Ref<IDirect3DIndexBuffer8> indices;
  UINT base = 0;
  device->GetIndices(indices.put(), &base);
  words.push_back(indices ? 1 : 0);
  words.push_back(base);
  Ref<IDirect3DSurface8> target, backBuffer;
  device->GetRenderTarget(target.put());
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put());
  words.push_back(target.get() == backBuffer.get() ? 1 : 0);
  UINT width = 0, height = 0;
  device->GetOutputSize(&width, &height);
  words.push_back(width);
  words.push_back(height);
  words.push_back(device->GetAvailableTextureMem());
  return words;
}

// A show's large render target and depth surface, filled and given up, then made again, drawn into
// with a depth test and shown on the back buffer: the second pair must start as new storage does,
// whether the device made it anew or kept the first pair's storage.
std::vector<uint32_t> DrawOnRemadeTarget(IDirect3DDevice8* device) {
  constexpr UINT kSize = 1024;
  Ref<IDirect3DSurface8> backBuffer, autoDepth;
  device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, backBuffer.put());
  device->GetDepthStencilSurface(autoDepth.put());
  Ref<IDirect3DTexture8> texture;
  for (DWORD fill : {0xffff0000u, 0u}) {
    texture.reset();
    Ref<IDirect3DSurface8> level, depth;
    EXPECT_EQ(device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    texture.put()),
              D3D_OK);
    EXPECT_EQ(device->CreateDepthStencilSurface(kSize, kSize, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, depth.put()), D3D_OK);
    if (!texture || !depth) return {};
    texture->GetSurfaceLevel(0, level.put());
    device->SetRenderTarget(level.get(), depth.get());
    if (fill) {
      device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, fill, 0.25f, 0);
    } else {
      // Passes the depth test only where the depth buffer holds more than 0.1.
      const d3dtest::ScreenVertex quad[] = {{0, 0, 0.1f, 1, 0xff00ff00, 0, 0},
                                            {32, 0, 0.1f, 1, 0xff00ff00, 1, 0},
                                            {0, 24, 0.1f, 1, 0xff00ff00, 0, 1},
                                            {32, 24, 0.1f, 1, 0xff00ff00, 1, 1}};
      device->BeginScene();
      device->SetVertexShader(d3dtest::kScreenFvf);
      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
      device->EndScene();
    }
    device->SetRenderTarget(backBuffer.get(), autoDepth.get());
  }
  // The target's corner over the whole back buffer, one texel a pixel.
  const float u = float(kWidth) / kSize, v = float(kHeight) / kSize;
  const d3dtest::ScreenVertex quad[] = {{0, 0, 0.5f, 1, 0xffffffff, 0, 0},
                                        {kWidth, 0, 0.5f, 1, 0xffffffff, u, 0},
                                        {0, kHeight, 0.5f, 1, 0xffffffff, 0, v},
                                        {kWidth, kHeight, 0.5f, 1, 0xffffffff, u, v}};
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff203040, 1.0f, 0);
  device->BeginScene();
  device->SetTexture(0, texture.get());
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  device->SetTexture(0, nullptr);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  EXPECT_TRUE(device->ReadPresentedFrame(pixels.data(), kWidth, kHeight));
  return pixels;
}

class DeviceResetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    LendDevice(nullptr);
    EXPECT_EQ(LiveDeviceObjects(), liveAtStart_);
  }

  // CreateDevice on a window of its own, as a show's host makes its device.
  static HRESULT Create(const window::HeadlessDevice& on, D3DPRESENT_PARAMETERS params,
                        IDirect3DDevice8** device, window::Window* window = nullptr) {
    return on.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window ? window : on.window.get(),
                                D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, device);
  }

  size_t liveAtStart_ = LiveDeviceObjects();
};

TEST_F(DeviceResetTest, ALentDeviceAfterAShowDrawsAsAFreshOne) {
  window::HeadlessDevice lender, host, fresh;
  ASSERT_TRUE(lender.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(host.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(fresh.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  D3DPRESENT_PARAMETERS params = Params();
  fresh.device.reset();
  ASSERT_EQ(Create(fresh, params, fresh.device.put()), D3D_OK);
  const std::vector<DWORD> freshState = RecordedState(fresh.device.get());
  const size_t devicesOnly = LiveDeviceObjects();

  lender.window->MakeCurrent();
  PlayMessyShow(lender.device.get());
  ASSERT_FALSE(HasFatalFailure());
  LendDevice(lender.device.get());
  // The show's host makes its window on the lender's context too; its going leaves that context.
  window::LendHeadless(lender.window.get());
  std::unique_ptr<window::Window> showWindow = window::CreateHeadless(nullptr, {kWidth, kHeight});
  window::LendHeadless(nullptr);
  ASSERT_NE(showWindow, nullptr);
  Ref<IDirect3DDevice8> lent;
  ASSERT_EQ(Create(host, params, lent.put(), showWindow.get()), D3D_OK);
  ASSERT_EQ(lent.get(), lender.device.get());
  showWindow.reset();
  EXPECT_EQ(LiveDeviceObjects(), devicesOnly) << "the show's resources outlived the reset";
  EXPECT_EQ(RecordedState(lent.get()), freshState);
  EXPECT_EQ(lent->BeginScene(), D3D_OK) << "the show's open scene was closed";
  lent->EndScene();

  // Drawn twice, so the second frame of each also starts from what the first left.
  for (int round = 0; round < 2; ++round) {
    const DeviceCounters before = lent->Counters(), freshBefore = fresh.device->Counters();
    // Each device draws on its own context (the lent one on the lender's window).
    lender.window->MakeCurrent();
    const std::vector<uint32_t> drawn = DrawReference(lent.get());
    fresh.window->MakeCurrent();
    EXPECT_EQ(drawn, DrawReference(fresh.device.get())) << round;
    EXPECT_EQ(lent->Counters().drawCalls - before.drawCalls, fresh.device->Counters().drawCalls - freshBefore.drawCalls);
    EXPECT_EQ(lent->Counters().primitives - before.primitives,
              fresh.device->Counters().primitives - freshBefore.primitives);
    EXPECT_EQ(lent->Counters().presents, fresh.device->Counters().presents);
    // The programs the show compiled are kept: the reset device compiles at most what a fresh one does.
    EXPECT_LE(lent->Counters().programCompiles, fresh.device->Counters().programCompiles);
  }
}

// Two kept devices on one context (the second made on a window lent the first's context, as a
// process that plays shows of both back-buffer formats keeps them): whichever is lent after the
// other drew draws as a fresh device does, into its own buffers, with no GL error.
TEST_F(DeviceResetTest, DevicesSharingAContextEachDrawAsAFreshOneWhenLent) {
  window::HeadlessDevice withAlpha, withoutAlpha;
  ASSERT_TRUE(withAlpha.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  window::LendHeadless(withAlpha.window.get());
  const bool made = withoutAlpha.Create(kWidth, kHeight, D3DFMT_X8R8G8B8);
  window::LendHeadless(nullptr);
  ASSERT_TRUE(made);
  LendDevice(withAlpha.device.get());
  LendDevice(withoutAlpha.device.get());
  struct Kept {
    window::HeadlessDevice* device;
    D3DFORMAT format;
  };
  const Kept alpha{&withAlpha, D3DFMT_A8R8G8B8}, noAlpha{&withoutAlpha, D3DFMT_X8R8G8B8};
  for (const auto& [kept, other] : {std::pair{alpha, noAlpha}, std::pair{noAlpha, alpha}}) {
    std::vector<uint32_t> reference;
    {
      window::HeadlessDevice fresh;
      ASSERT_TRUE(fresh.Create(kWidth, kHeight, kept.format));
      reference = DrawReference(fresh.device.get());
    }
    // A show on the kept device, then one on the other: the context now holds the other's bindings.
    Ref<IDirect3DDevice8> lent;
    for (const Kept& show : {kept, other}) {
      ASSERT_EQ(Create(*show.device, Params(show.format), lent.put()), D3D_OK);
      ASSERT_EQ(lent.get(), show.device->device.get());
      PlayMessyShow(lent.get());
      ASSERT_FALSE(HasFatalFailure());
      lent.reset();
    }
    ASSERT_EQ(Create(*kept.device, Params(kept.format), lent.put()), D3D_OK);
    ASSERT_EQ(lent.get(), kept.device->device.get());
    EXPECT_EQ(DrawReference(lent.get()), reference) << kept.format;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << kept.format;
  }
}

TEST_F(DeviceResetTest, LentOnlyWhenFreeAndForTheSameBuffers) {
  window::HeadlessDevice lender, host;
  ASSERT_TRUE(lender.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(host.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  LendDevice(lender.device.get());
  struct Case {
    D3DPRESENT_PARAMETERS params;
    bool lent;
  } cases[] = {{Params(D3DFMT_X8R8G8B8), false}, {Params(D3DFMT_A8R8G8B8, kWidth + 1), false}, {Params(), true}};
  for (Case& c : cases) {
    Ref<IDirect3DDevice8> made;
    ASSERT_EQ(Create(host, c.params, made.put()), D3D_OK);
    EXPECT_EQ(made.get() == lender.device.get(), c.lent) << c.params.BackBufferFormat << " " << c.params.BackBufferWidth;
    if (!c.lent) continue;
    // While a show holds it, the next show gets a device of its own.
    Ref<IDirect3DDevice8> second;
    ASSERT_EQ(Create(host, Params(), second.put()), D3D_OK);
    EXPECT_NE(second.get(), lender.device.get());
  }
}

// A lent device keeps the storage of large targets a show gives up for the next show's; what
// comes back must hold nothing of what the first show drew.
TEST_F(DeviceResetTest, KeptTargetStorageStartsAsNewStorage) {
  window::HeadlessDevice lender, fresh;
  ASSERT_TRUE(lender.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(fresh.Create(kWidth, kHeight, D3DFMT_A8R8G8B8));
  LendDevice(lender.device.get());
  lender.window->MakeCurrent();
  const std::vector<uint32_t> kept = DrawOnRemadeTarget(lender.device.get());
  fresh.window->MakeCurrent();
  const std::vector<uint32_t> made = DrawOnRemadeTarget(fresh.device.get());
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(kept, made);
  // New storage is black and its depth 0, so the green quad drew nothing: black within it and past it.
  for (int at : {12 * kWidth + 16, 36 * kWidth + 48}) EXPECT_EQ(made[size_t(at)], 0xff000000u) << at;
}

}  // namespace
