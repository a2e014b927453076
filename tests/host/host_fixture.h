// A whole headless host for tests: a script written into a fresh folder, a clock the test sets,
// and helpers that render a frame at a chosen DemoTime and read pixels of the presented frame.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "script/diagnostics.h"
#include "tests/support/test_support.h"

class HostFixture : public ::testing::Test {
 public:
  // Presented pixel as 0xAARRGGBB.
  uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = testsupport::FreshDir();
    std::filesystem::current_path(dir_);
    os::SetHeadlessMessages(true);
    os::ClearShownBoxes();
    os::ResetMessages();
    script::ForgetReported();
    liveAtStart_ = LiveDeviceObjects();
  }
  // After the host has shut down, no device object it made may still be alive.
  void TearDown() override {
    host_.reset();
    EXPECT_EQ(LiveDeviceObjects(), liveAtStart_) << "device objects left alive by the host";
    std::filesystem::current_path(previous_);
    os::ResetMessages();
  }

  // Writes demo.ini and starts a host on it; the first frame will be at the clock's start.
  // startTime starts the show later: the clock then begins there at the first frame.
  bool Start(const std::string& script, int width = 64, int height = 48, int32_t startTime = 0) {
    if (!script.empty()) testsupport::WriteText("demo.ini", script);
    HostOptions options = HostOptions::Offline(&clock_);
    options.playMusic = playMusic_;
    options.watch = watch_;
    options.startTime = startTime;
    options.backBufferWidth = width;
    options.backBufferHeight = height;
    host_ = std::make_unique<Host>(options);
    const bool started = host_->StartUp();
    if (started && startTime == 0) host_->StartTick = ManualClockSource::kStart;
    width_ = width;
    height_ = height;
    return started;
  }

  // Renders one frame at the DemoTime and keeps the presented picture.
  void FrameAt(int32_t demoTime) {
    clock_.SetDemoTime(demoTime);
    RenderAndRead();
  }
  // Renders one frame at the clock as it is and keeps the presented picture.
  void RenderAndRead() {
    host_->RenderFrame();
    pixels_.assign(static_cast<size_t>(width_) * height_, 0);
    ASSERT_TRUE(host_->Device()->ReadPresentedFrame(pixels_.data(), width_, height_));
  }

  std::string dir_;
  bool playMusic_ = false;  // the soundtrack is loaded and played (on SDL's audio driver as set)
  // When a file the show read changing on disk reloads it: as the player does (debug mode), or as
  // with --watch (always).
  HostOptions::Watch watch_ = HostOptions::Watch::kInDebugMode;
  ManualClockSource clock_;
  std::unique_ptr<Host> host_;
  std::vector<uint32_t> pixels_;
  int width_ = 0, height_ = 0;

 private:
  std::filesystem::path previous_;
  size_t liveAtStart_ = 0;
};

// True when the red, green and blue of a and b differ by at most tolerance (alpha is ignored:
// blending writes it too, and only colour reaches the screen).
inline bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int da = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (da > tolerance || da < -tolerance) return false;
  }
  return true;
}
