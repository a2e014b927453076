// The capture library without a device: the time rule, frame name patterns, progress lines, the
// frame queue and the encoder's argument vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "tools/capture/frame_pattern.h"
#include "tools/capture/frame_queue.h"
#include "tools/capture/progress.h"
#include "tools/capture/time_rule.h"
#include "tools/capture/video_encoder.h"

namespace capture {
namespace {

TEST(TimeRule, FramesLandOnTheNearestHundredthAndNeverDrift) {
  struct Case {
    int fps;
    int64_t index;
    int32_t time;
  } cases[] = {
      {24, 0, 0},     {24, 1, 4},     {24, 2, 8},      {24, 3, 13},  // 12.5 rounds up
      {24, 5, 21},    {24, 24, 100},  {24, 86400, 360000},           // one hour: exactly on the second
      {30, 1, 3},     {30, 2, 7},     {30, 3, 10},     {30, 30, 100}, {30, 108000, 360000},
      {60, 1, 2},     {60, 2, 3},     {60, 3, 5},      {60, 59, 98},  {60, 60, 100}, {60, 216001, 360002},
      {25, 7, 28},    {50, 3, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameTime(0, c.fps, c.index), c.time) << c.fps << " fps, frame " << c.index;
  EXPECT_EQ(FrameTime(250, 30, 1), 253);  // the offset is added, not rounded with the fraction
  // Over ten minutes at 24 fps no frame is more than half a hundredth from its exact instant.
  for (int64_t i = 0; i < 24 * 600; ++i) {
    const double exact = i * 100.0 / 24.0;
    ASSERT_LE(std::abs(FrameTime(0, 24, i) - exact), 0.5) << i;
  }
}

TEST(TimeRule, FrameCountCoversTheRangeWithoutItsEnd) {
  EXPECT_EQ(FrameCount(0, 1000, 25), 250);
  EXPECT_EQ(FrameCount(0, 1000, 24), 240);
  EXPECT_EQ(FrameCount(0, 105, 30), 32);  // 31.5 frames: the instant 31/30 s is still before 1.05 s
  EXPECT_EQ(FrameCount(100, 101, 60), 1);
  EXPECT_EQ(FrameCount(100, 100, 60), 0);
  EXPECT_EQ(FrameCount(200, 100, 60), 0);
  // The last frame's time lies before the end, the next one's does not.
  EXPECT_LT(FrameTime(0, 30, FrameCount(0, 105, 30) - 1), 105);
}

TEST(FramePattern, ExpandsNumberFieldsAndPercentSigns) {
  struct Case {
    const char* pattern;
    int64_t number;
    const char* name;
    bool numbered;
  } cases[] = {
      {"f%d.png", 40, "f40.png", true},
      {"f%05d.png", 40, "f00040.png", true},
      {"f%3d.png", 7, "f  7.png", true},
      {"f%05d.png", 1234567, "f1234567.png", true},
      {"100%%_%d.png", 2, "100%_2.png", true},
      {"a%d_b%d.png", 3, "a3_b3.png", true},
      {"still.png", 9, "still.png", false},
      {"only%%.png", 9, "only%.png", false},
  };
  for (const Case& c : cases) {
    FramePattern pattern;
    std::string error;
    ASSERT_TRUE(pattern.Parse(c.pattern, &error)) << c.pattern << ": " << error;
    EXPECT_EQ(pattern.Expand(c.number), c.name);
    EXPECT_EQ(pattern.Numbered(), c.numbered) << c.pattern;
  }
  for (const char* bad : {"f%s.png", "f%.png", "f%", "f%x.png", "f%123d.png", "f%-5d.png", "%n"}) {
    FramePattern pattern;
    std::string error;
    EXPECT_FALSE(pattern.Parse(bad, &error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos);
  }
}

TEST(Progress, LinesGiveRateAndTimeLeft) {
  EXPECT_EQ(Progress::Line(120, 250, 5.0), "frame 120/250  24.0 fps  0:05 left");
  EXPECT_EQ(Progress::Line(10, 5010, 1.0), "frame 10/5010  10.0 fps  8:20 left");
  EXPECT_EQ(Progress::Line(250, 250, 10.0), "frame 250/250  25.0 fps");
  EXPECT_EQ(Progress::Line(0, 250, 0.0), "frame 0/250  0.0 fps");
}

TEST(Progress, ALogGetsALineEveryFewSecondsAndATerminalOneRewrittenLine) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* log = open_memstream(&text, &size);
  Progress logged(100, log, false);
  for (int i = 1; i <= 100; ++i) logged.Update(i, i * 0.2);  // 20 seconds
  logged.Finish(100, 20.0);
  std::fclose(log);
  const std::string lines(text, size);
  std::free(text);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5);  // at 5, 10, 15, 20 s and the closing line
  EXPECT_EQ(lines.find('\r'), std::string::npos);
  EXPECT_NE(lines.find("frame 25/100"), std::string::npos);

  std::FILE* terminal = open_memstream(&text, &size);
  Progress shown(10, terminal, true);
  for (int i = 1; i <= 10; ++i) shown.Update(i, i * 0.5);
  shown.Finish(10, 5.0);
  std::fclose(terminal);
  const std::string screen(text, size);
  std::free(text);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 1);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\r'), 11);

  Progress quiet = Progress::ForStderr(10, true);
  testing::internal::CaptureStderr();
  quiet.Update(5, 100.0);
  quiet.Finish(10, 200.0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FrameQueue, WritesFramesInOrderOnItsThreadAndStopsAfterAFailure) {
  std::vector<std::pair<int64_t, uint32_t>> written;
  {
    FrameQueue queue(4, 2, [&](const uint32_t* frame, int64_t index) {
      written.emplace_back(index, frame[0]);
      return true;
    });
    for (uint32_t i = 0; i < 20; ++i) {
      uint32_t* frame = queue.Acquire();
      std::fill(frame, frame + 4, i * 10);
      queue.Submit(frame);
    }
    EXPECT_TRUE(queue.Close());
  }
  ASSERT_EQ(written.size(), 20u);
  for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], std::make_pair(int64_t(i), uint32_t(i * 10)));

  std::atomic<int> calls{0};
  FrameQueue failing(4, 2, [&](const uint32_t*, int64_t index) {
    ++calls;
    return index < 3;
  });
  // A failed write never holds the drawing side up: buffers keep coming back.
  for (int i = 0; i < 20; ++i) failing.Submit(failing.Acquire());
  EXPECT_FALSE(failing.Close());
  EXPECT_TRUE(failing.Failed());
  EXPECT_EQ(calls.load(), 4);
}

TEST(VideoEncoder, ContainerComesFromTheExtension) {
  struct Case {
    const char* name;
    const char* muxer;
    const char* video;
  } cases[] = {{"a.mp4", "mp4", "libx264"},     {"a.MKV", "matroska", "libx264"},
               {"a.webm", "webm", "libvpx-vp9"}, {"a.mov", "mov", "libx264"},
               {"a.avi", nullptr, nullptr},      {"mp4", nullptr, nullptr}};
  for (const Case& c : cases) {
    const VideoContainer* container = FindContainer(c.name);
    ASSERT_EQ(container != nullptr, c.muxer != nullptr) << c.name;
    if (container) {
      EXPECT_STREQ(container->muxer, c.muxer);
      EXPECT_STREQ(container->videoCodec, c.video);
    }
  }
}

TEST(VideoEncoder, ArgumentsNameFilesSafelyAndCutTheLoopedSoundtrack) {
  VideoSettings settings;
  settings.output = "/out/-x.mp4";
  settings.width = 800;
  settings.height = 600;
  settings.fps = 24;
  settings.frames = 48;
  settings.audio = "/show/data/concat:a|b.mp3";
  settings.audioStart = 12.5;
  const std::vector<std::string> args = EncoderArguments("/usr/bin/ffmpeg", settings, "/out/.-x.mp4.tmp");
  auto after = [&](const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    return it != args.end() && it + 1 != args.end() ? *(it + 1) : std::string("(none)");
  };
  EXPECT_EQ(args.front(), "/usr/bin/ffmpeg");
  EXPECT_EQ(args.back(), "file:/out/.-x.mp4.tmp");
  EXPECT_EQ(after("-s"), "800x600");
  EXPECT_EQ(after("-framerate"), "24");
  EXPECT_EQ(after("-stream_loop"), "-1");
  EXPECT_NE(std::find(args.begin(), args.end(), "file:/show/data/concat:a|b.mp3"), args.end());
  EXPECT_EQ(after("-af"), "atrim=start=12.500000,asetpts=PTS-STARTPTS");
  EXPECT_EQ(after("-t"), "2.000000");
  EXPECT_EQ(after("-c:v"), "libx264");
  EXPECT_EQ(after("-crf"), "20");
  EXPECT_EQ(after("-f"), "rawvideo");

  settings.audio.clear();
  settings.output = "clip.webm";
  settings.crf = 40;
  const std::vector<std::string> silent = EncoderArguments("ffmpeg", settings, "t");
  EXPECT_EQ(std::find(silent.begin(), silent.end(), "-stream_loop"), silent.end());
  EXPECT_EQ(std::find(silent.begin(), silent.end(), "-af"), silent.end());
  EXPECT_NE(std::find(silent.begin(), silent.end(), "libvpx-vp9"), silent.end());
  EXPECT_NE(std::find(silent.begin(), silent.end(), "40"), silent.end());
}

}  // namespace
}  // namespace capture
