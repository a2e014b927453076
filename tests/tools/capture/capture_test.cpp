// The capture library without a device: the time rule, frame name patterns, progress lines, the
// frame queue, the encoder's argument vector and frame sizes, and the soundtrack looped and cut
// by samples.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "tests/support/stderr_capture.h"
#include "tools/capture/frame_pattern.h"
#include "tools/capture/frame_queue.h"
#include "tools/capture/part_record.h"
#include "tools/capture/progress.h"
#include "tools/capture/soundtrack.h"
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

TEST(TimeRule, PartsAreContiguousAndTogetherTheWhole) {
  EXPECT_EQ(FramesOfPart(10, 0, 3).end, 3);
  EXPECT_EQ(FramesOfPart(10, 1, 3).first, 3);
  EXPECT_EQ(FramesOfPart(10, 2, 3).end, 10);
  EXPECT_EQ(FramesOfPart(2, 0, 3).end, 0);  // more parts than frames: some are empty
  for (int64_t count : {1, 7, 24, 14400})
    for (int parts : {1, 2, 3, 8, 13}) {
      int64_t next = 0;
      for (int k = 0; k < parts; ++k) {
        const PartFrames frames = FramesOfPart(count, k, parts);
        EXPECT_EQ(frames.first, next) << count << " frames, part " << k << "/" << parts;
        EXPECT_LE(frames.end - frames.first, count / parts + 1);
        next = frames.end;
      }
      EXPECT_EQ(next, count);
    }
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
  testsupport::StderrCapture stderrCapture;
  quiet.Update(5, 100.0);
  quiet.Finish(10, 200.0);
  EXPECT_EQ(stderrCapture.Take(), "");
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

TEST(VideoEncoder, ArgumentsNameFilesSafely) {
  VideoSettings settings;
  settings.output = "/out/-x.mp4";
  settings.width = 800;
  settings.height = 600;
  settings.fps = 24;
  settings.frames = 48;
  const std::vector<std::string> args =
      EncoderArguments("/usr/bin/ffmpeg", settings, "/out/.-x.mp4.tmp", "/out/concat:a|b.pcm", 44100, 2);
  auto after = [&](const std::string& option) {
    auto it = std::find(args.begin(), args.end(), option);
    return it != args.end() && it + 1 != args.end() ? *(it + 1) : std::string("(none)");
  };
  EXPECT_EQ(args.front(), "/usr/bin/ffmpeg");
  EXPECT_EQ(args.back(), "file:/out/.-x.mp4.tmp");
  EXPECT_NE(std::find(args.begin(), args.end(), "file:/out/concat:a|b.pcm"), args.end());
  EXPECT_EQ(after("-s"), "800x600");
  EXPECT_EQ(after("-t"), "2.000000");
  EXPECT_EQ(after("-preset"), "medium");
  settings.preset = "veryfast";
  const std::vector<std::string> fast = EncoderArguments("ffmpeg", settings, "t");
  EXPECT_EQ(*(std::find(fast.begin(), fast.end(), "-preset") + 1), "veryfast");
  EXPECT_EQ(std::find(fast.begin(), fast.end(), "-map") + 2, std::find(fast.begin(), fast.end(), "-c:v"));  // no sound
}

TEST(VideoEncoder, FrameSizesTheEncodersTake) {
  struct Case {
    int width, height;
    bool taken;
  } cases[] = {{1920, 1080, true}, {16384, 16, true}, {16, 16384, true}, {16385, 16, false},
               {16384, 16200, false}, {16000, 16000, true}, {16384, 16256, false}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(EncoderTakesSize(c.width, c.height, &error), c.taken) << c.width << "x" << c.height;
    EXPECT_EQ(error.empty(), c.taken);
  }
}

// A float WAV file as ffmpeg writes it: a metadata chunk before the samples, the plain or the
// extensible format. Sample frame i holds i in its first channel and -i in the others.
std::vector<uint8_t> FloatWav(int channels, int rate, int frames, bool extensible) {
  std::vector<uint8_t> bytes;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
  tag("RIFF");
  u32(0);
  tag("WAVE");
  tag("LIST");
  u32(5);
  tag("INFO");
  bytes.push_back('x');
  bytes.push_back(0);  // odd chunks are padded
  tag("fmt ");
  u32(extensible ? 40 : 16);
  u16(extensible ? 0xFFFE : 3);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 4));
  u16(static_cast<uint16_t>(channels * 4));
  u16(32);
  if (extensible) {
    u16(22);
    u16(32);
    u32(3);
    u16(3);  // the subformat: IEEE float
    for (int i = 0; i < 14; ++i) bytes.push_back(0);
  }
  tag("data");
  u32(static_cast<uint32_t>(frames * channels * 4));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      const float value = c == 0 ? float(i) : -float(i);
      uint32_t bits;
      std::memcpy(&bits, &value, 4);
      u32(bits);
    }
  return bytes;
}

int MemoryFile(const std::vector<uint8_t>& bytes) {
  const int fd = memfd_create("wav", 0);
  if (fd >= 0 && !bytes.empty()) {
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  return fd;
}

TEST(PartRecord, ReadsBackWhatItWritesAndTellsCapturesApart) {
  PartRecord record;
  record.part = 1;
  record.parts = 3;
  record.first = 40;
  record.end = 80;
  record.count = 120;
  record.show = "0123456789abcdef";
  record.from = 250;
  record.to = 650;
  record.fps = 30;
  record.width = 800;
  record.height = 600;
  record.samples = 2;
  record.overlay = false;
  record.crf = 18;
  record.codec = "libx264";
  for (const char* preset : {"", "veryfast"}) {
    record.preset = preset;
    PartRecord read;
    ASSERT_TRUE(read.Parse(record.Text())) << record.Text();
    EXPECT_EQ(read.Text(), record.Text());
    EXPECT_TRUE(read.SameCapture(record));
  }
  PartRecord other = record;
  other.part = 2;
  other.first = 80;
  other.end = 120;
  EXPECT_TRUE(other.SameCapture(record));  // another part of the same capture
  other.samples = 1;
  EXPECT_FALSE(other.SameCapture(record));
  other = record;
  other.show = "fedcba9876543210";
  EXPECT_FALSE(other.SameCapture(record));

  PartRecord bad;
  std::string text = record.Text();
  for (const std::string& wrong : {std::string(), std::string("a comment"), text.substr(0, text.size() / 2),
                                   text.replace(text.find("/120"), 4, "/60")})  // frames past the count
    EXPECT_FALSE(bad.Parse(wrong)) << wrong;
}

TEST(Soundtrack, LoopsAndCutsTheDecodedTrackByWholeSamples) {
  struct Case {
    int channels;
    bool extensible;
    int64_t start, count;
  } cases[] = {
      {1, false, 0, 10},        // within one pass
      {2, false, 7, 25},        // across the loop point twice
      {2, true, 3 * 10 + 4, 9},  // started past several loops
      {6, true, 9, 1},          // the last sample alone
      {1, false, 5, 0},         // nothing
  };
  constexpr int kLength = 10;
  for (const Case& c : cases) {
    const int wav = MemoryFile(FloatWav(c.channels, 44100, kLength, c.extensible));
    PcmTrack track;
    std::string error;
    ASSERT_TRUE(ReadPcmTrack(wav, &track, &error)) << error;
    EXPECT_EQ(track.rate, 44100);
    EXPECT_EQ(track.channels, c.channels);
    EXPECT_EQ(track.length, kLength);
    const int out = MemoryFile({});
    ASSERT_TRUE(WriteLooped(wav, track, c.start, c.count, out, &error)) << error;
    std::vector<float> samples(static_cast<size_t>(c.count * c.channels) + 1);
    const ssize_t bytes = pread(out, samples.data(), samples.size() * 4, 0);
    EXPECT_EQ(bytes, c.count * c.channels * 4);
    for (int64_t i = 0; i < c.count && bytes == c.count * c.channels * 4; ++i) {
      const float expected = float((c.start + i) % kLength);
      EXPECT_EQ(samples[size_t(i * c.channels)], expected) << "sample " << i << " from " << c.start;
      EXPECT_EQ(samples[size_t(i * c.channels + c.channels - 1)], c.channels > 1 ? -expected : expected);
    }
    close(wav);
    close(out);
  }
}

TEST(Soundtrack, RefusesWhatIsNotAFloatWav) {
  std::vector<uint8_t> integer = FloatWav(2, 44100, 4, false);
  integer[20 + 14] = 1;  // format tag 1: integer samples
  std::vector<uint8_t> empty = FloatWav(2, 44100, 0, false);
  std::vector<uint8_t> noData = FloatWav(2, 44100, 4, false);
  noData.resize(12 + 14 + 24);  // ends after the format chunk
  const std::vector<uint8_t> cases[] = {{}, {'R', 'I', 'F', 'F'}, integer, empty, noData};
  for (const auto& bytes : cases) {
    const int fd = MemoryFile(bytes);
    PcmTrack track;
    std::string error;
    EXPECT_FALSE(ReadPcmTrack(fd, &track, &error)) << bytes.size();
    EXPECT_NE(error, "");
    close(fd);
  }
}

TEST(Soundtrack, DemoTimesAndFrameCountsBecomeWholeSamples) {
  EXPECT_EQ(SampleAt(0, 44100), 0);
  EXPECT_EQ(SampleAt(730, 44100), 321930);
  EXPECT_EQ(SampleAt(1, 22050), 221);  // 220.5 rounds up
  EXPECT_EQ(SamplesOf(60, 24, 44100), 110250);
  EXPECT_EQ(SamplesOf(1, 30, 44100), 1470);
  EXPECT_EQ(SamplesOf(1, 60, 44100), 735);
  EXPECT_EQ(SamplesOf(7, 24, 48000), 14000);
  // An hour at 24 fps is exactly an hour of samples.
  EXPECT_EQ(SamplesOf(24 * 3600, 24, 44100), int64_t{44100} * 3600);
}

}  // namespace
}  // namespace capture
