// The radial zoom on the headless host: each copy's scale, place and alpha as the sprite is left
// after a draw, copies composed over each other in pixels at 1024 x 768, and the player's entries
// created, drawn and ended on time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/image_track.h"
#include "effects/radial_zoom.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/vtable_slot.h"
#include "tests/host/host_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0xFF000000, kBlue = 0xFF2040C0;

// A 1024 x 768 picture: green inside x 256..767, y 192..575 (the middle half), red around it.
void WriteFramedPicture(const std::string& name) {
  std::vector<uint32_t> pixels(1024 * 768);
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      pixels[y * 1024 + x] = x >= 256 && x < 768 && y >= 192 && y < 576 ? kGreen : kRed;
  testsupport::WriteFile(name, fixtures::PngRgba(1024, 768, pixels));
}

// The effect's and the player's virtual operations keep their published slot order (after the
// destructor in slot 0).
TEST(RadialZoomSlots, EffectAndPlayerKeepTheirSlotOrder) {
  const long effect[] = {VirtualSlot(&CRadialZoom::SetActive), VirtualSlot(&CRadialZoom::IsActive),
                         VirtualSlot(&CRadialZoom::Init), VirtualSlot(&CRadialZoom::Release),
                         VirtualSlot(&CRadialZoom::Render)};
  ExpectSlotOrder(effect, "CRadialZoom");
  const long player[] = {VirtualSlot(&CRadialZoomPlayer::Init), VirtualSlot(&CRadialZoomPlayer::Release),
                         VirtualSlot(&CRadialZoomPlayer::Render)};
  ExpectSlotOrder(player, "CRadialZoomPlayer");
}

class RadialZoomTest : public HostFixture {
 protected:
  void StartHost(int width = 64, int height = 48) { ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000", width, height)); }
  IDirect3DDevice8* Device() { return host_->Device(); }

  // Draws the effect at time 0 over a black 1024 x 768 frame and reads the frame.
  std::vector<uint32_t> DrawOverBlack(CRadialZoom& zoom) {
    Device()->BeginScene();
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
    zoom.Render(0);
    Device()->EndScene();
    Device()->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint32_t> frame(1024 * 768);
    EXPECT_TRUE(Device()->ReadPresentedFrame(frame.data(), 1024, 768));
    return frame;
  }
};

// The wave of the worked example: base 0.10, amplitude 0.05, weights 1.0 and 0, periods 100, steps
// 0.1 and 0. After a draw the sprite keeps the last copy's scale, place and colour.
TEST_F(RadialZoomTest, EachCopyFollowsTheWaveAndIsCentredWithItsAlpha) {
  StartHost();
  testsupport::WriteFile("zoom.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffffffff)));
  struct Case {
    int32_t time, copies;
    float scale;    // of the last copy: 1.10 + 0.05 sin(u), u = time / 100 + 0.1 x (copies - 1)
    uint8_t alpha;  // 4 x (copies - 1) modulo 256
  };
  const Case cases[] = {
      {0, 1, 1.10f, 0},                                          // copy 0
      {0, 2, 1.10f + 0.05f * std::sin(0.1f), 4},                 // copy 1, about 1.105
      {0, 3, 1.10f + 0.05f * std::sin(0.2f), 8},                 // copy 2, about 1.110
      {100, 1, 1.10f + 0.05f * std::sin(1.0f), 0},               // one unit of u later
      {0, 11, 1.10f + 0.05f * std::sin(1.0f), 40},               // ... is where copy 10 was at 0
      {0, 64, 1.10f + 0.05f * std::sin(6.3f), 252},              // copy 63, the most opaque
      {0, 65, 1.10f + 0.05f * std::sin(6.4f), 0},                // copy 64 is transparent again
      {-250, 1, 1.10f + 0.05f * static_cast<float>(std::sin(-2.5)), 0},  // time before the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time << ", copies " << c.copies);
    CRadialZoom zoom("zoom.png", c.copies, 10, 5, 100, 0, 100, 100, 10, 0, Device());
    EXPECT_FALSE(zoom.IsActive());
    ASSERT_NE(zoom.Sprite(), nullptr);
    EXPECT_EQ(zoom.Render(c.time), 0);
    CSprite* s = zoom.Sprite();
    EXPECT_NEAR(s->fGetScaleX(), c.scale, 1e-5);
    EXPECT_NEAR(s->fGetScaleY(), c.scale, 1e-5);
    EXPECT_NEAR(s->fGetPositionX(), (1024.0f - 1024.0f * c.scale) / 2.0f, 1e-3);
    EXPECT_NEAR(s->fGetPositionY(), (768.0f - 768.0f * c.scale) / 2.0f, 1e-3);
    EXPECT_EQ(s->lGetColor(), D3DCOLOR_ARGB(c.alpha, 255, 255, 255));
    EXPECT_FLOAT_EQ(s->fGetRotation(), 0.0f);
  }
}

TEST_F(RadialZoomTest, NoCopiesOrAZeroPeriodDrawNothing) {
  StartHost();
  testsupport::WriteFile("zoom.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffffffff)));
  struct Case {
    int32_t copies, periodU, periodV;
    uint64_t draws;
  } cases[] = {{0, 100, 100, 0}, {-3, 100, 100, 0}, {5, 0, 100, 0}, {5, 100, 0, 0},
               // Transparent copies (0, 64, ...) change no pixel and make no draw.
               {1, 100, 100, 0}, {5, 100, 100, 4}, {65, 100, 100, 63}, {130, 100, 100, 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copies << " copies, periods " << c.periodU << " " << c.periodV);
    CRadialZoom zoom("zoom.png", c.copies, 0, 0, 100, 100, c.periodU, c.periodV, 0, 0, Device());
    const uint64_t before = Device()->Counters().drawCalls;
    zoom.Render(50);
    EXPECT_EQ(Device()->Counters().drawCalls - before, c.draws);
  }
  // Without its image (released) the effect draws nothing either.
  CRadialZoom zoom("zoom.png", 5, 0, 0, 100, 100, 100, 100, 0, 0, Device());
  zoom.Release();
  EXPECT_EQ(zoom.Sprite(), nullptr);
  EXPECT_EQ(zoom.Render(50), 0);
}

// 64 copies over black: the last copies are nearly opaque, so where every copy shows the same
// colour the screen shows that colour.
TEST_F(RadialZoomTest, CopiesAreScaledAboutTheScreenCentre) {
  WriteFramedPicture("framed.png");
  StartHost(1024, 768);
  struct Case {
    int32_t scaleBase;
    uint32_t corner, centre;  // at (100, 100) and (512, 384)
  } cases[] = {
      {0, kRed, kGreen},       // scale 1: the picture as it is
      {100, kGreen, kGreen},   // scale 2: the middle half fills the screen
      {-50, kBlack, kGreen},   // scale 0.5: a smaller picture in the middle, black around
      {-100, kBlack, kBlack},  // scale 0: nothing visible
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale base " << c.scaleBase);
    CRadialZoom zoom("framed.png", 64, c.scaleBase, 0, 100, 100, 100, 100, 0, 0, Device());
    const std::vector<uint32_t> frame = DrawOverBlack(zoom);
    EXPECT_TRUE(Near(frame[100 * 1024 + 100], c.corner, 4)) << std::hex << frame[100 * 1024 + 100];
    EXPECT_TRUE(Near(frame[384 * 1024 + 512], c.centre, 4)) << std::hex << frame[384 * 1024 + 512];
  }
}

// Copies 0 and 64 are invisible. The wave steps by about a quarter turn per copy with amplitude
// 0.5, so the scales run 1, 1.5, 1, 0.5, ...: copy 63 has scale 0.5 and copy 64 about 0.97. At
// (700, 384) copy 63 shows the red frame (its green part ends at x 640), copy 64 the green middle.
TEST_F(RadialZoomTest, FirstAndSixtyFifthCopiesAreTransparent) {
  WriteFramedPicture("framed.png");
  StartHost(1024, 768);
  struct Case {
    int32_t copies;
    uint32_t probe;
  } cases[] = {{1, kBlack}, {64, kRed}, {65, kRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copies << " copies");
    CRadialZoom zoom("framed.png", c.copies, 0, 50, 100, 0, 100, 100, 157, 0, Device());
    const std::vector<uint32_t> frame = DrawOverBlack(zoom);
    EXPECT_TRUE(Near(frame[384 * 1024 + 700], c.probe, 6)) << std::hex << frame[384 * 1024 + 700];
  }
}

// A picture with detail: a gradient crossed by hard-edged stripes and a checker, with a
// half-transparent band, so every filtering or blending step that differs shows.
void WriteDetailedPicture(const std::string& name, int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t r = uint32_t(x * 255 / width), g = uint32_t(y * 255 / height);
      const uint32_t b = ((x / 24 + y / 24) & 1) ? 235 : 15;
      const uint32_t a = x % 64 < 8 ? 96 : 255;
      pixels[size_t(y) * width + x] = a << 24 | (x % 40 < 5 ? 255 - r : r) << 16 | g << 8 | b;
    }
  testsupport::WriteFile(name, fixtures::PngRgba(width, height, pixels));
}

// The effect hands its copies to the device together; the same copies drawn one by one through a sprite of
// the same picture, copy i at scale 1 + base + amplitude sin(u), alpha 4i, give the same pixels
// within one level, for several copy counts and times. The 512 x 384 picture is drawn at 512 s
// pixels: magnified above scale 1, minified from its mip levels below (the last case only so).
TEST_F(RadialZoomTest, CopiesDrawnTogetherMatchTheCopiesDrawnOneByOne) {
  WriteDetailedPicture("detail.png", 512, 384);
  StartHost(256, 192);
  struct Case {
    int32_t copies, time, scaleBase, scaleAmplitude;
  } cases[] = {{1, 0, 0, 50},  {2, 0, 0, 50},   {2, 310, 0, 50},    {24, 0, 0, 50},
               {24, 137, 0, 50}, {64, 0, 0, 50}, {64, 451, 0, 50}, {24, 60, -30, 15}};
  auto frame = [&](const std::function<void()>& draw) {
    Device()->BeginScene();
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0);
    draw();
    Device()->EndScene();
    Device()->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint32_t> pixels(256 * 192);
    EXPECT_TRUE(Device()->ReadPresentedFrame(pixels.data(), 256, 192));
    return pixels;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.copies << " copies at time " << c.time << ", base " << c.scaleBase);
    CRadialZoom zoom("detail.png", c.copies, c.scaleBase, c.scaleAmplitude, 100, 30, 100, 70, 37, 11, Device());
    const uint64_t before = Device()->Counters().drawCalls;
    const std::vector<uint32_t> together = frame([&] { zoom.Render(c.time); });
    EXPECT_EQ(Device()->Counters().drawCalls - before, uint64_t(c.copies - 1));
    CSprite sprite(255, 255, 255, 255);
    sprite.LoadFromFileEx("detail.png", Device(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_NONE,
                          D3DX_DEFAULT, 0, nullptr, nullptr);
    const std::vector<uint32_t> oneByOne = frame([&] {
      float u = c.time / 100.0f, v = c.time / 70.0f;
      for (int i = 0; i < c.copies; ++i, u += 0.37f, v += 0.11f) {
        const float s = 1.0f + c.scaleBase / 100.0f +
                        c.scaleAmplitude / 100.0f * static_cast<float>(std::sin(double(u * 1.0f + v * 0.3f)));
        sprite.SetPosition((1024.0f - 1024.0f * s) / 2.0f, (768.0f - 768.0f * s) / 2.0f);
        sprite.SetScale(s, s);
        sprite.SetRotationCenter(512.0f * s, 384.0f * s);
        sprite.SetColor(static_cast<uint8_t>(i * 4), 255, 255, 255);
        if (i % 64 != 0) sprite.Draw();
      }
    });
    int worst = 0;
    for (size_t i = 0; i < together.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(int((together[i] >> shift) & 0xFF) - int((oneByOne[i] >> shift) & 0xFF)));
    EXPECT_LE(worst, 1);
  }
}

class RadialZoomPlayerTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    testsupport::WriteFile("solid.png", fixtures::PngRgba(64, 48, fixtures::Solid(64, 48, kBlue)));
  }
  // An entry of 64 copies at scale 1 of the solid picture, which covers the small screen.
  static std::string Entry(const char* tag, int32_t create, int32_t drawStart, int32_t end) {
    return std::string(tag) + " solid.png 64  0 0 100 100  100 100  0 0  " + std::to_string(create) + " " +
           std::to_string(drawStart) + " " + std::to_string(end) + "\n";
  }
};

TEST_F(RadialZoomPlayerTest, EntriesAreCreatedDrawnInsideStrictBoundsAndEnded) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000\n" + Entry("<RADIALZOOM>", 0, 100, 200) +
                    Entry("<RADIALZOOM>", 5000, 300, 400) + Entry("<radialzoom>", 0, 0, 1000) +
                    Entry("<RADIALZOOM>", 50, 500, 600)));
  CRadialZoomPlayer& player = *host_->show->Find<CRadialZoomPlayer>();
  // Create time 0: made while the script is read; a later create time waits for a frame.
  EXPECT_TRUE(player.Active(0));
  EXPECT_NE(player.Effect(0), nullptr);
  EXPECT_STREQ(player.ImageFile(0), "solid.png");
  EXPECT_EQ(player.Copies(0), 64);
  EXPECT_TRUE(player.Active(1));
  EXPECT_EQ(player.Effect(1), nullptr);
  // The lower-case keyword is not an entry; the next entry takes its place.
  EXPECT_TRUE(player.Active(2));
  EXPECT_FALSE(player.Active(3));

  // The show's first frame comes after the third entry's create time: it never gets an effect.
  FrameAt(60);
  EXPECT_NE(player.Effect(1), nullptr);  // created long before its window
  EXPECT_EQ(player.Effect(2), nullptr);
  EXPECT_TRUE(Near(Pixel(32, 24), kBlack));

  // Both bounds of the window are strict. At its end time the first entry still exists; the
  // first frame after it ends the entry, for good.
  struct Step {
    int32_t time;
    bool drawn, firstExists;
  } steps[] = {{100, false, true},  {101, true, true},   {199, true, true},  {200, false, true},
               {201, false, false}, {150, false, false}, {300, false, false}, {301, true, false},
               {550, false, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "time " << s.time);
    FrameAt(s.time);
    EXPECT_TRUE(Near(Pixel(32, 24), s.drawn ? kBlue : kBlack, 4)) << std::hex << Pixel(32, 24);
    EXPECT_EQ(player.Effect(0) != nullptr, s.firstExists);
    EXPECT_EQ(player.Active(0), s.firstExists);
  }
  FrameAt(700);
  EXPECT_FALSE(player.Active(2));
}

TEST_F(RadialZoomPlayerTest, TheTableHoldsSixteenEntriesAndTheRestAreReadAndDropped) {
  std::string script = "<DEMO> SHOW <END> 100000\n";
  for (int i = 0; i < 18; ++i) script += Entry("<RADIALZOOM>", 0, 0, 100);
  // A tag after the dropped entries is still found: their items were read, not taken for tags.
  script += "<IMAGE> solid.png 0 0 100 100 0 0 0 0 0 0 0 0 100 0 NOFADE\n";
  testsupport::StderrCapture stderrCapture;
  ASSERT_TRUE(Start(script));
  const std::string err = stderrCapture.Take();
  EXPECT_TRUE(testsupport::SaidOnce(err, "more than 16 <RADIALZOOM> entries"));
  for (int i = 0; i < CRadialZoomPlayer::kEntries; ++i)
    EXPECT_TRUE(host_->show->Find<CRadialZoomPlayer>()->Active(i)) << i;
  EXPECT_EQ(host_->show->Find<ImageTrack>()->ImageCount, 1);
}

// A copy count past DEMO_MAX_ZOOM_COPIES is held to it with one line naming the entry.
TEST_F(RadialZoomPlayerTest, CopiesAreHeldToTheSetting) {
  setenv("DEMO_MAX_ZOOM_COPIES", "8", 1);
  testsupport::StderrCapture stderrCapture;
  const bool started = Start("<DEMO> SHOW <END> 100000\n<RADIALZOOM> solid.png 1000000000  0 0 100 100  100 100  0 0  0 0 100\n"
                             "<RADIALZOOM> solid.png 8  0 0 100 100  100 100  0 0  0 0 100\n");
  const std::string err = stderrCapture.Take();
  unsetenv("DEMO_MAX_ZOOM_COPIES");
  ASSERT_TRUE(started);
  EXPECT_EQ(host_->show->Find<CRadialZoomPlayer>()->Copies(0), 8);
  EXPECT_EQ(host_->show->Find<CRadialZoomPlayer>()->Copies(1), 8);
  EXPECT_NE(err.find("<RADIALZOOM> copies 1000000000 are held to 8 (DEMO_MAX_ZOOM_COPIES)"), std::string::npos) << err;
  EXPECT_EQ(err.find("held to", err.find("held to") + 1), std::string::npos);  // the second entry is within it
}

TEST_F(RadialZoomPlayerTest, AMissingScriptIsReportedAndReadsNothing) {
  CRadialZoomPlayer player;
  player.Init(nullptr);
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].text, "ERROR! Brak pliku demo.ini!");
  EXPECT_EQ(os::ShownBoxes()[0].caption, "ERROR");
  EXPECT_TRUE(os::QuitPending());
  for (int i = 0; i < CRadialZoomPlayer::kEntries; ++i) EXPECT_FALSE(player.Active(i));
}

}  // namespace
