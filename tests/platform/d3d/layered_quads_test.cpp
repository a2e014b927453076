// Layered quads: the lean path over many blended sprite quads gives the pixels of ordinary
// separate draws (within one level), on a detailed texture with its mip chain, magnified and
// minified, for several quad counts and output sizes; other states keep the ordinary draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/support/device_fixture.h"

namespace d3dtest {
namespace {

constexpr int kScreenW = 160, kScreenH = 120;
constexpr int kTexW = 256, kTexH = 128;

// Texel (x, y) of mip level `level`: a gradient crossed by hard-edged bars and a checker, with
// alpha falling to 0 in the right-hand strip (so the alpha test drops some texels).
D3DCOLOR DetailTexel(int x, int y, int level) {
  const int fx = x << level, fy = y << level;
  const int r = fx * 255 / kTexW, g = fy * 255 / kTexH;
  const int b = ((fx / 16 + fy / 16) & 1) ? 230 : 20;
  const int a = fx >= kTexW - 24 ? 0 : (fx % 40 < 6 ? 128 : 255);
  return D3DCOLOR_ARGB(a, fx % 32 < 4 ? 255 - r : r, g, b);
}

// One quad as the sprite makes it: the whole texture scaled by s about the screen's centre,
// moved by (dx, dy), in one colour.
struct Copy {
  float s, dx, dy;
  D3DCOLOR color;
};

void AppendQuad(std::vector<ScreenVertex>& out, const Copy& c) {
  const float w = kScreenW * c.s, h = kScreenH * c.s;
  const float x0 = (kScreenW - w) / 2.0f + c.dx - 0.5f, y0 = (kScreenH - h) / 2.0f + c.dy - 0.5f;
  const ScreenVertex tl{x0, y0, 0, 1, c.color, 0, 0}, tr{x0 + w, y0, 0, 1, c.color, 1, 0};
  const ScreenVertex bl{x0, y0 + h, 0, 1, c.color, 0, 1}, br{x0 + w, y0 + h, 0, 1, c.color, 1, 1};
  out.insert(out.end(), {tl, tr, bl, bl, tr, br});
}

// The copies of a zoom frame: scales from a wave of the time and copy number, alpha 4i (copy 0,
// being transparent, is left out as the effect leaves it out), some tinted, some moved so that
// their edges fall exactly on pixel centres.
std::vector<Copy> ZoomCopies(int count, int time) {
  std::vector<Copy> copies;
  for (int i = 1; i < count; ++i) {
    const float s = 1.0f + 0.5f * static_cast<float>(std::sin(time / 100.0 + i * 0.7));
    const D3DCOLOR tint = i % 3 == 0 ? 0x00FFC080 : 0x00FFFFFF;
    const float shift = i % 5 == 0 ? 0.5f : 0.0f;  // on a multiple of 0.5 the edges are on centres
    const float snappedS = i % 5 == 0 ? std::round(s * 8.0f) / 8.0f : s;
    copies.push_back({snappedS, shift, shift, (static_cast<D3DCOLOR>(i * 4) & 0xFF) << 24 | tint});
  }
  return copies;
}

class LayeredQuadsTest : public DeviceTest {
 protected:
  LayeredQuadsTest() : DeviceTest(kScreenW, kScreenH) {}

  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(RecreateWithAlpha(), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(kTexW, kTexH, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture_.put()), D3D_OK);
    for (UINT level = 0; level < texture_->GetLevelCount(); ++level) {
      D3DSURFACE_DESC desc{};
      texture_->GetLevelDesc(level, &desc);
      D3DLOCKED_RECT locked{};
      ASSERT_EQ(texture_->LockRect(level, &locked, nullptr, 0), D3D_OK);
      for (UINT y = 0; y < desc.Height; ++y) {
        auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < desc.Width; ++x) row[x] = DetailTexel(int(x), int(y), int(level));
      }
      texture_->UnlockRect(level);
    }
    SetSpriteStates();
  }

  // The states the sprite draws with.
  void SetSpriteStates() {
    const struct {
      D3DRENDERSTATETYPE state;
      DWORD value;
    } states[] = {{D3DRS_ALPHABLENDENABLE, TRUE},      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                  {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_ALPHATESTENABLE, TRUE},
                  {D3DRS_ALPHAFUNC, D3DCMP_GREATER},  {D3DRS_ALPHAREF, 0},
                  {D3DRS_CULLMODE, D3DCULL_NONE},     {D3DRS_LIGHTING, FALSE},
                  {D3DRS_ZENABLE, D3DZB_FALSE},       {D3DRS_ZWRITEENABLE, FALSE}};
    for (const auto& s : states) device_->SetRenderState(s.state, s.value);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (auto filter : {D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER})
      device_->SetTextureStageState(0, filter, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetVertexShader(kScreenFvf);
    device_->SetTexture(0, texture_.get());
  }

  // Draws the copies over a dark backdrop, all together or one draw each, and reads the frame
  // at the output size; *draws gets the draw calls made.
  std::vector<uint32_t> DrawFrame(const std::vector<Copy>& copies, bool together, uint64_t* draws) {
    std::vector<ScreenVertex> vertices;
    for (const Copy& c : copies) AppendQuad(vertices, c);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80203040, 1.0f, 0);
    const uint64_t before = device_->Counters().drawCalls;
    if (together) {
      EXPECT_EQ(device_->DrawLayeredQuadsUP(UINT(copies.size()), vertices.data(), sizeof(ScreenVertex)), D3D_OK);
    } else {
      for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, &vertices[i * 6], sizeof(ScreenVertex)), D3D_OK);
    }
    *draws = device_->Counters().drawCalls - before;
    UINT w = 0, h = 0;
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    device_->GetOutputSize(&w, &h);
    std::vector<uint32_t> frame(size_t(w) * h);
    EXPECT_TRUE(device_->ReadPresentedFrame(frame.data(), w, h));
    return frame;
  }

  // Every pixel of the two frames within one level on every channel, alpha included.
  static ::testing::AssertionResult SamePixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    size_t at = 0, off = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      int d = 0;
      for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
      if (d > 0) ++off;
      if (d > worst) worst = d, at = i;
    }
    if (worst <= 1) return ::testing::AssertionSuccess() << off << " pixels one level off";
    return ::testing::AssertionFailure() << "pixel " << at << " differs by " << worst << " (" << std::hex << a[at]
                                         << " against " << b[at] << std::dec << "), " << off << " pixels differ";
  }

  Ref<IDirect3DTexture8> texture_;
};

TEST_F(LayeredQuadsTest, LeanDrawsGiveThePixelsOfSeparateDraws) {
  const struct {
    int count, time;
  } cases[] = {{1, 0}, {2, 0}, {2, 77}, {24, 0}, {24, 250}, {24, 1234}, {64, 0}, {64, 500}, {70, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " copies at time " << c.time);
    const std::vector<Copy> copies = ZoomCopies(c.count, c.time);
    uint64_t layeredDraws = 0, separateDraws = 0;
    const std::vector<uint32_t> layered = DrawFrame(copies, true, &layeredDraws);
    const std::vector<uint32_t> separate = DrawFrame(copies, false, &separateDraws);
    EXPECT_TRUE(SamePixels(layered, separate));
    EXPECT_EQ(separateDraws, copies.size());
    EXPECT_EQ(layeredDraws, copies.size());
  }
}

// Where every quad magnifies the texture (a texture smaller than the screen), a device whose
// rasterizer is CPU code composes the quads itself; the pixels stay those of separate draws, on a
// 32-bit texture with alpha and on one without, and on a larger output.
TEST_F(LayeredQuadsTest, ComposedQuadsGiveThePixelsOfSeparateDraws) {
  for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
    Ref<IDirect3DTexture8> small;
    ASSERT_EQ(device_->CreateTexture(kTexW / 4, kTexH / 4, 1, 0, format, D3DPOOL_MANAGED, small.put()), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(small->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < kTexH / 4; ++y) {
      auto* row = reinterpret_cast<D3DCOLOR*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < kTexW / 4; ++x) row[x] = DetailTexel(x * 4 + (y & 3), y * 4, 0);
    }
    small->UnlockRect(0);
    device_->SetTexture(0, small.get());
    const struct {
      int count, time;
      UINT outputWidth, outputHeight;  // the drawn output: the screen's, or a capture at another size
    } cases[] = {{2, 0, kScreenW, kScreenH},     {2, 77, kScreenW, kScreenH},   {24, 0, kScreenW, kScreenH},
                 {24, 250, kScreenW, kScreenH},  {24, 1234, kScreenW, kScreenH}, {64, 500, kScreenW, kScreenH},
                 {24, 400, kScreenW * 3 / 2, kScreenH * 3 / 2 + 10}};
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.count << " copies at time " << c.time << ", format " << format << ", output "
                                      << c.outputWidth << " x " << c.outputHeight);
      ASSERT_EQ(device_->SetOutputSize(c.outputWidth, c.outputHeight, 1), D3D_OK);
      const std::vector<Copy> copies = ZoomCopies(c.count, c.time);
      uint64_t layeredDraws = 0, separateDraws = 0;
      const uint64_t composedBefore = device_->Counters().composedQuads;
      const std::vector<uint32_t> layered = DrawFrame(copies, true, &layeredDraws);
      EXPECT_EQ(device_->Counters().composedQuads - composedBefore, copies.size());
      EXPECT_TRUE(SamePixels(layered, DrawFrame(copies, false, &separateDraws)));
      EXPECT_EQ(layeredDraws, copies.size());
    }
  }
}

// Drawn onto a larger output (capture at another size) the quads land on the same drawn pixels.
TEST_F(LayeredQuadsTest, LeanDrawsFollowTheOutputScale) {
  ASSERT_EQ(device_->SetOutputSize(kScreenW * 3 / 2, kScreenH * 3 / 2 + 10, 1), D3D_OK);
  for (int time : {0, 400}) {
    SCOPED_TRACE(testing::Message() << "time " << time);
    const std::vector<Copy> copies = ZoomCopies(24, time);
    uint64_t layeredDraws = 0, separateDraws = 0;
    const std::vector<uint32_t> layered = DrawFrame(copies, true, &layeredDraws);
    EXPECT_TRUE(SamePixels(layered, DrawFrame(copies, false, &separateDraws)));
    EXPECT_EQ(layeredDraws, copies.size());
  }
}

// States the pass does not reproduce, and quads that are not upright rectangles, are drawn one by
// one, with the same pixels.
TEST_F(LayeredQuadsTest, OtherStatesAndShapesKeepSeparateDraws) {
  const std::vector<Copy> copies = ZoomCopies(6, 0);
  std::vector<ScreenVertex> vertices;
  for (const Copy& c : copies) AppendQuad(vertices, c);
  const struct {
    const char* what;
    D3DRENDERSTATETYPE state;
    DWORD value;
  } cases[] = {{"additive blending", D3DRS_DESTBLEND, D3DBLEND_ONE},
               {"alpha test LESS", D3DRS_ALPHAFUNC, D3DCMP_LESS},
               {"alpha reference 100", D3DRS_ALPHAREF, 100},
               {"culling", D3DRS_CULLMODE, D3DCULL_CCW}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetSpriteStates();
    device_->SetRenderState(c.state, c.value);
    uint64_t layeredDraws = 0, separateDraws = 0;
    const std::vector<uint32_t> layered = DrawFrame(copies, true, &layeredDraws);
    EXPECT_TRUE(SamePixels(layered, DrawFrame(copies, false, &separateDraws)));
    EXPECT_EQ(layeredDraws, copies.size());
  }
  SetSpriteStates();
  std::vector<ScreenVertex> turned = vertices;
  turned[1].y += 3.0f, turned[4].y += 3.0f;  // the top-right corner of the first quad moves down
  const uint64_t before = device_->Counters().drawCalls;
  EXPECT_EQ(device_->DrawLayeredQuadsUP(UINT(copies.size()), turned.data(), sizeof(ScreenVertex)), D3D_OK);
  EXPECT_EQ(device_->Counters().drawCalls - before, copies.size());
  // Nothing to draw, or nothing to draw from.
  EXPECT_EQ(device_->DrawLayeredQuadsUP(0, vertices.data(), sizeof(ScreenVertex)), D3D_OK);
  EXPECT_EQ(device_->DrawLayeredQuadsUP(3, nullptr, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace d3dtest
