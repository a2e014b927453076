// The host as a whole: start-up order and its failures, the clock and the frame, the quit
// request at the end time, the debug overlay, the render target and the screenshot.
#include <cstdio>

#include "platform/os/settings.h"
#include "tests/host/host_fixture.h"
#include "tools/content/image_files.h"
#include "tools/content/zip_writer.h"

namespace {

TEST_F(HostFixture, MissingScriptShowsTheMessageOnceAndStartUpFails) {
  EXPECT_FALSE(Start(""));  // no demo.ini written
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].text, "ERROR! Brak pliku demo.ini!");
  EXPECT_FALSE(host_->MainWindow);
  EXPECT_FALSE(host_->Device());

  Host host(HostOptions::Offline(nullptr));
  EXPECT_NE(host.WinMain(), 0);
}

TEST_F(HostFixture, WinMainEndsAfterTheFirstFrameWithoutEnd) {
  testsupport::WriteText("demo.ini", "<DEMO> SHOW </DEMO>");
  Host host(HostOptions::Offline(&clock_));
  EXPECT_EQ(host.WinMain(), 0);
  // EndTime 0: the first frame posts the quit request; the pass that takes it renders again.
  EXPECT_EQ(host.FrameCount, 2u);
  EXPECT_FALSE(host.Device());
}

TEST_F(HostFixture, ClockRunsFromTheFirstFrame) {
  ASSERT_TRUE(Start("<END> 1000"));
  host_->StartTick = 0;  // as in the show: the first frame takes its tick as the start
  clock_.SetDemoTime(5000);
  host_->RenderFrame();
  EXPECT_EQ(host_->DemoTime, 0);
  clock_.SetDemoTime(5123);
  host_->RenderFrame();
  EXPECT_EQ(host_->DemoTime, 123);
  EXPECT_EQ(host_->ClockTime, 123u);
  EXPECT_EQ(host_->FrameCount, 2u);
}

TEST_F(HostFixture, QuitRequestFromTheEndTimeOn) {
  ASSERT_TRUE(Start("<END> 1000"));
  FrameAt(999);
  EXPECT_FALSE(os::QuitPending());
  FrameAt(1000);
  EXPECT_TRUE(os::QuitPending());
  // That frame is still presented.
  EXPECT_EQ(host_->Device()->Counters().presents, 2u);
}

TEST_F(HostFixture, FramesStartFromOpaqueBlack) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100"));
  FrameAt(0);
  EXPECT_TRUE(Near(Pixel(32, 24), 0xff000000));
}

// The load screen, read and decoded beside the device, is the first picture presented, before
// anything else loads; a restart keeps the last frame instead of showing it again.
TEST_F(HostFixture, LoadScreenIsTheFirstPictureAndShownOnce) {
  std::vector<uint32_t> halves(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) halves[y * 64 + x] = x < 32 ? 0xffff0000 : 0xff0000ff;
  ASSERT_TRUE(ziptool::WriteArchive("demo.bin", {{"start.jpg", fixtures::Jpeg(64, 48, halves)}},
                                    os::ArchivePassword()));
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000 <LOADSCREEN> Start.JPG"));
  ASSERT_EQ(host_->Device()->Counters().presents, 1u);  // start-up presented the load screen alone
  pixels_.assign(64 * 48, 0);
  ASSERT_TRUE(host_->Device()->ReadPresentedFrame(pixels_.data(), 64, 48));
  EXPECT_TRUE(Near(Pixel(8, 24), 0xffff0000, 8));
  EXPECT_TRUE(Near(Pixel(56, 24), 0xff0000ff, 8));
  for (const std::string& line : script::Reported()) EXPECT_EQ(line.find("demo.bin"), std::string::npos) << line;

  ASSERT_TRUE(host_->Restart(500));
  EXPECT_EQ(host_->Device()->Counters().presents, 0u);
}

TEST_F(HostFixture, FrameRateIsMeasuredAfterOneSecond) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000"));
  host_->FpsTick = ManualClockSource::kStart;
  for (int t = 0; t <= 100; t += 2) FrameAt(t);  // 51 frames over 1.00 s: no measurement yet
  EXPECT_EQ(host_->FramesPerSecond, 0u);
  FrameAt(102);  // 1020 ms after the start, 51 frames counted before this one
  EXPECT_EQ(host_->FramesPerSecond, 51u * 1000u / 1020u);
}

// Counts pixels of the overlay's cyan in the rectangle.
int CyanPixels(const HostFixture& f, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = f.Pixel(x, y);
      const int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (r < 40 && g > 120 && b > 120) ++count;
    }
  return count;
}

TEST_F(HostFixture, DebugTextOnlyInDebugMode) {
  ASSERT_TRUE(Start("<DEMO> DEBUG <END> 100", 160, 120));
  FrameAt(0);
  EXPECT_GT(CyanPixels(*this, 10, 10, 50, 30), 10);   // "FPS: "
  EXPECT_GT(CyanPixels(*this, 10, 100, 50, 120), 10);  // "timer: "
  EXPECT_EQ(CyanPixels(*this, 60, 30, 160, 90), 0);    // nothing between the lines
  host_.reset();

  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100", 160, 120));
  FrameAt(0);
  EXPECT_EQ(CyanPixels(*this, 0, 0, 160, 120), 0);
}

TEST_F(HostFixture, F4SavesTheLastFrameNamedAfterItsTime) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000"));
  FrameAt(345);
  host_->WndProc({os::MessageType::KeyDown, os::VK_F4, 0});
  host_->WndProc({os::MessageType::KeyDown, os::VK_F4, 0});
  const auto bmp = testsupport::ReadFile("image345.bmp");
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(ScreenshotName(425), "image425.bmp");
}

TEST_F(HostFixture, EscapeAndClosingPostTheQuitRequest) {
  ASSERT_TRUE(Start("<END> 1000"));
  host_->WndProc({os::MessageType::KeyDown, os::VK_ESCAPE, 0});
  EXPECT_TRUE(os::QuitPending());
  os::ResetMessages();
  host_->WndProc({os::MessageType::Destroy, 0, 0});
  EXPECT_TRUE(os::QuitPending());
}

TEST_F(HostFixture, RenderTargetThatCannotBeMadeIsReportedAndTheShowGoesOn) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000"));
  os::ClearShownBoxes();
  textureRenderTarget target;
  EXPECT_FALSE(target.Create(host_->MainWindow.get(), host_->Device(), 1u << 20, 1u << 20, 24, false));
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].text, "Error: Couldn't creat texture with using as RENDER TARGET");
  // Begin still clears the back buffer to opaque black.
  host_->Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  host_->Device()->BeginScene();
  target.Begin(host_->Device());
  target.End();
  host_->Device()->EndScene();
  host_->Device()->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint32_t> frame(64 * 48);
  ASSERT_TRUE(host_->Device()->ReadPresentedFrame(frame.data(), 64, 48));
  EXPECT_TRUE(Near(frame[24 * 64 + 32], 0xFF000000));
}

TEST(RenderTargetDepth, FormatByDepthBitsAndStencil) {
  EXPECT_EQ(textureRenderTarget::DepthFormat(24, false), D3DFMT_D24X8);
  EXPECT_EQ(textureRenderTarget::DepthFormat(16, false), D3DFMT_D16);
  EXPECT_EQ(textureRenderTarget::DepthFormat(32, false), D3DFMT_D32);
  EXPECT_EQ(textureRenderTarget::DepthFormat(12, false), D3DFMT_D16);
  EXPECT_EQ(textureRenderTarget::DepthFormat(24, true), D3DFMT_D24S8);
}

TEST(HostSettings, BackBufferSizeAndFormats) {
  Settings s;
  int w = 0, h = 0;
  Host::BackBufferSize(s, {}, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  s.ScreenWidth = 800;
  s.ScreenHeight = 600;
  Host::BackBufferSize(s, {}, &w, &h);
  EXPECT_EQ(w, 800);
  HostOptions o;
  o.backBufferWidth = 320;
  o.backBufferHeight = 200;
  Host::BackBufferSize(s, o, &w, &h);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(Host::ScreenFormatFor(3), D3DFMT_X8R8G8B8);
  EXPECT_EQ(Host::ScreenFormatFor(8), D3DFMT_A8);
  EXPECT_EQ(Host::ScreenFormatFor(9), D3DFMT_R3G3B2);
  EXPECT_EQ(Host::ScreenFormatFor(18), D3DFMT_A4L4);
  EXPECT_EQ(Host::ScreenFormatFor(0), D3DFMT_UNKNOWN);
  EXPECT_EQ(Host::ScreenFormatFor(19), D3DFMT_UNKNOWN);
}

}  // namespace
