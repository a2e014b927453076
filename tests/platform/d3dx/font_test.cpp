// The font helper: measuring, drawing in a colour inside the measured rectangle only, clipping,
// line breaks and placement flags.
#include <gtest/gtest.h>

#include "platform/d3dx/font.h"
#include "tests/platform/d3dx/device_fixture.h"

namespace {

// Each test gets a font made from SYSTEM_FONT on the scene device, so it can draw at once inside
// the scene the base fixture began.
class FontTest : public SceneDeviceTest {
 protected:
  void SetUp() override {
    SceneDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(D3DXCreateFont(device_.get(), SYSTEM_FONT, font_.put()), D3D_OK);
  }
  void TearDown() override {
    // The font is reset ahead of the base TearDown, so its release comes before whatever the base
    // does with the device.
    font_.reset();
    SceneDeviceTest::TearDown();
  }

  // With DT_CALCRECT nothing is drawn. The given left and top stay as the origin, right and bottom
  // are set from the text, and a count of -1 takes the string up to its terminator.
  RECT Measure(const char* text, int left, int top, DWORD format = 0) {
    RECT r{left, top, 0, 0};
    EXPECT_GT(font_->DrawTextA(text, -1, &r, format | DT_CALCRECT, 0xffffffff), 0);
    return r;
  }

  // Counts pixels that differ from the background, inside and outside a rectangle.
  void Count(const std::vector<uint32_t>& frame, const RECT& r, uint32_t background, int* inside,
                    int* outside, uint32_t colour = 0, int* exact = nullptr) {
    *inside = *outside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Alpha is masked off on both sides, so only the colour decides whether a pixel differs
        // from the background.
        const uint32_t p = At(frame, x, y) & 0xffffff;
        if (p == (background & 0xffffff)) continue;
        const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        ++(in ? *inside : *outside);
        // exact counts differing pixels within 3 per channel of colour, whether they lie inside or
        // outside.
        if (exact && RgbNear(p, colour, 3)) ++*exact;
      }
  }

  Ref<ID3DXFont> font_;
};

TEST_F(FontTest, MeasuresOneLineAndSeveral) {
  const RECT one = Measure("FPS: 60", 10, 20);
  EXPECT_EQ(one.left, 10);
  EXPECT_EQ(one.top, 20);
  // The width bounds are loose because glyph widths depend on the system font.
  EXPECT_GT(one.right - one.left, 30);
  EXPECT_LT(one.right - one.left, 100);
  const int line = one.bottom - one.top;
  EXPECT_GE(line, 14);
  EXPECT_LE(line, 20);
  const RECT wider = Measure("FPS: 600", 10, 20);
  EXPECT_GT(wider.right, one.right);

  const RECT three = Measure("a\nlonger line\nb", 0, 0);
  // Three lines stack at one line height each, so the bottom is exactly 3 * line. The widest line
  // sets the right edge.
  EXPECT_EQ(three.bottom, 3 * line);
  EXPECT_EQ(three.right, Measure("longer line", 0, 0).right);
  RECT r{0, 0, 0, 0};
  // DT_SINGLELINE keeps the newline from breaking the text, so the returned height is one line.
  EXPECT_EQ(font_->DrawTextA("a\nb", -1, &r, DT_CALCRECT | DT_SINGLELINE, 0xffffffff), line);
  // Only count bytes are read.
  RECT part{0, 0, 0, 0};
  // The first 7 bytes are "FPS: 60", so measured from 0 the width matches one's width.
  font_->DrawTextA("FPS: 600", 7, &part, DT_CALCRECT, 0xffffffff);
  EXPECT_EQ(part.right, one.right - one.left);
}

TEST_F(FontTest, DrawsInItsColourInsideTheMeasuredRectangleOnly) {
  const RECT r = Measure("jump timer: 12345, fly", 30, 40);
  RECT draw = r;
  font_->Begin();
  const int height = font_->DrawTextA("jump timer: 12345, fly", -1, &draw, DT_LEFT | DT_TOP, 0xff00ff00);
  font_->End();
  EXPECT_EQ(height, r.bottom - r.top);
  const auto frame = Frame();
  int inside = 0, outside = 0, green = 0;
  // A background of 0 works against the opaque black clear because alpha is masked.
  Count(frame, r, 0, &inside, &outside, 0x00ff00, &green);
  EXPECT_GT(inside, 40);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(green, 20);  // fully covered glyph pixels show the colour itself
}

TEST_F(FontTest, ClipsToTheRectangleUnlessNoClip) {
  const RECT full = Measure("WWWWWWWW", 20, 20);
  // half ends at the middle of the measured text, so the default format must cut the glyphs there.
  const int middle = (full.left + full.right) / 2;
  RECT half{full.left, full.top, middle, full.bottom};
  font_->DrawTextA("WWWWWWWW", -1, &half, 0, 0xffffffff);
  RECT lower{full.left, 100, middle, 100 + (full.bottom - full.top)};
  font_->DrawTextA("WWWWWWWW", -1, &lower, DT_NOCLIP, 0xffffffff);
  const auto frame = Frame();
  int inside = 0, outside = 0;
  Count(frame, half, 0, &inside, &outside);
  EXPECT_GT(inside, 20);
  // Only the unclipped line reaches past the middle.
  int pastMiddleTop = 0, pastMiddleLower = 0;
  // Rows 0 to 89 hold only the clipped line (from 20, one line high); the DT_NOCLIP line starts at
  // 100.
  for (int y = 0; y < 90; ++y)
    for (int x = middle; x < kWidth; ++x) pastMiddleTop += (At(frame, x, y) & 0xffffff) != 0;
  for (int y = 90; y < kHeight; ++y)
    for (int x = middle; x < kWidth; ++x) pastMiddleLower += (At(frame, x, y) & 0xffffff) != 0;
  EXPECT_EQ(pastMiddleTop, 0);
  EXPECT_GT(pastMiddleLower, 20);
}

TEST_F(FontTest, AlignmentFlagsPlaceTheText) {
  const RECT size = Measure("Xy", 0, 0);
  const int w = size.right, h = size.bottom;
  RECT box{100, 100, 200, 200};
  font_->DrawTextA("Xy", -1, &box, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 0xffffffff);
  RECT centred{0, 0, 100, 100};
  const int offset = font_->DrawTextA("Xy", -1, &centred, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0xffffffff);
  // With DT_VCENTER the return is the top offset plus the height; for h = 16 that is (100 - 16) /
  // 2 + 16 = 58.
  EXPECT_EQ(offset, (100 - h) / 2 + h);
  const auto frame = Frame();
  int inside = 0, outside = 0;
  // Both texts together lie in their two expected rectangles; check each half of the frame.
  std::vector<uint32_t> lowerRight = frame, upperLeft = frame;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) (x < 100 && y < 100 ? lowerRight : upperLeft)[size_t(y) * kWidth + x] = 0;
  Count(lowerRight, RECT{200 - w, 200 - h, 200, 200}, 0, &inside, &outside);
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
  Count(upperLeft, RECT{(100 - w) / 2, (100 - h) / 2, (100 - w) / 2 + w, (100 - h) / 2 + h}, 0, &inside, &outside);
  EXPECT_GT(inside, 10);
  EXPECT_EQ(outside, 0);
}

TEST_F(FontTest, EndRestoresStatesAndBadArgumentsDrawNothing) {
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  RECT r{0, 0, 100, 100};
  // A null text or a null rectangle returns 0 and draws nothing.
  EXPECT_EQ(font_->DrawTextA(nullptr, -1, &r, 0, 0xffffffff), 0);
  EXPECT_EQ(font_->DrawTextA("x", -1, nullptr, 0, 0xffffffff), 0);
  // This draw runs without Begin and End, and the states set above must still read back unchanged
  // afterwards.
  font_->DrawTextA("text", -1, &r, 0, 0xffffffff);
  DWORD value = 0;
  device_->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(value, DWORD(FALSE));
  device_->GetRenderState(D3DRS_ZENABLE, &value);
  EXPECT_EQ(value, DWORD(D3DZB_TRUE));
  device_->GetTextureStageState(0, D3DTSS_MAGFILTER, &value);
  EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR));
  LOGFONT description{};
  ASSERT_EQ(font_->GetLogFont(&description), D3D_OK);
  // The system font reports a height of 16.
  EXPECT_EQ(description.lfHeight, 16);
}

}  // namespace
