// demo-render: its command line and refusals, tiny shows rendered end to end into image files and
// videos (read back with ffprobe and ffmpeg), the soundtrack looped at the right offset, a video
// frame against the image of the same time, output scaling and leaving out the overlay.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>

#include "apps/render/command_line.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

TEST(RenderOptions, CommandLineTable) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::vector<int32_t> times;
  } cases[] = {
      {{"--at", "300,100,200", "--out", "f%d.png"}, true, {100, 200, 300}},
      {{"--from", "10", "--to", "14", "--step", "2", "--out", "f%d.png"}, true, {10, 12, 14}},
      {{"--from", "5", "--to", "5", "--out", "x.png"}, true, {5}},
      {{"--from", "0", "--to", "20", "--fps", "30", "--out", "f%d.jpg"}, true, {0, 3, 7, 10, 13, 17}},
      {{"--video", "v.mp4", "--from", "100", "--to", "120", "--fps", "60"}, true,
       {100, 102, 103, 105, 107, 108, 110, 112, 113, 115, 117, 118}},
      {{"--video", "v.webm", "--to", "10", "--fps", "24", "--crf", "40"}, true, {0, 4, 8}},
      {{"--video", "v.MOV", "--from", "0"}, true, {0, 3, 7}},  // up to the show's end (10 here)
      {{"--video", "v.mkv", "--preset", "veryfast", "--to", "4"}, true, {0, 3}},
      {{"--at", "1", "--out", "x.png", "--preset", "fast"}, false, {}},
      {{"--video", "v.mp4", "--part", "1/3", "--to", "4"}, true, {0, 3}},  // the whole's frames
      {{"--video", "v.mp4", "--parts", "3", "--part-index-from-env", "I", "--preroll", "50", "--to", "4"}, true, {0, 3}},
      {{"--video", "v.mp4", "--part", "3/3"}, false, {}},
      {{"--video", "v.mp4", "--part", "1"}, false, {}},
      {{"--video", "v.mp4", "--parts", "3"}, false, {}},  // no index
      {{"--video", "v.mp4", "--part", "0/3", "--part-index-from-env", "I"}, false, {}},
      {{"--video", "v.mp4", "--preroll", "50"}, false, {}},  // not a part
      {{"--at", "1", "--out", "x.png", "--part", "0/2"}, false, {}},
      {{"--size", "8x8", "--join", "o.mp4", "a.mp4"}, false, {}},
      {{"--join", "o.avi", "a.mp4"}, false, {}},
      {{"--join", "o.mp4"}, false, {}},
      {{"--at", "1", "--from", "2", "--to", "3", "--out", "x.png"}, false, {}},
      {{"--from", "2", "--out", "x.png"}, false, {}},
      {{"--at", "1,,2", "--out", "x.png"}, false, {}},
      {{"--at", "1"}, false, {}},
      {{"--at", "1", "--out", "x.png", "--size", "0x10"}, false, {}},
      {{"--at", "1", "--out", "x.png", "--bogus", "1"}, false, {}},
      {{"--from", "9", "--to", "3", "--out", "x.png"}, false, {}},
      {{"--at", "-5", "--out", "x.png"}, false, {}},                     // negative times
      {{"--at", "429496001", "--out", "x%d.png"}, false, {}},            // past the clock's reach
      {{"--video", "v.mp4", "--from", "-100"}, false, {}},
      {{"--video", "v.mp4", "--from", "100", "--to", "100"}, false, {}},  // a video needs a length
      {{"--video", "v.mp4", "--fps", "0"}, false, {}},
      {{"--video", "v.avi"}, false, {}},                                 // unknown extensions
      {{"--video", "v"}, false, {}},
      {{"--at", "1", "--out", "x.bmp"}, false, {}},
      {{"--at", "1", "--out", "x%s.png"}, false, {}},
      {{"--video", "v.mp4", "--crf", "52"}, false, {}},
      {{"--video", "v.mp4", "--at", "5"}, false, {}},
      {{"--video", "v.mp4", "--out", "x%d.png"}, false, {}},
      {{"--from", "0", "--to", "9", "--step", "2", "--fps", "10", "--out", "x%d.png"}, false, {}},
      {{"--video", "v.mp4", "--supersample", "5"}, false, {}},
  };
  for (const Case& c : cases) {
    capture::RenderRequest options;
    std::string error;
    const bool parsed = ParseRenderOptions(c.args, &options, &error);
    EXPECT_EQ(parsed, c.ok) << c.args[0] << " " << c.args[1] << ": " << error;
    if (parsed && c.ok) {
      EXPECT_EQ(capture::FrameTimes(options, 10, &error), c.times) << c.args[0] << " " << c.args[1] << ": " << error;
      EXPECT_EQ(error, "");
    }
    if (!parsed) {
      EXPECT_NE(error, "");
    }
  }
  // A join takes the folder and the parts; a part index from the environment is checked.
  std::string error;
  capture::RenderRequest join;
  ASSERT_TRUE(ParseRenderOptions({"--dir", "show", "--quiet", "--join", "o.mkv", "b.mkv", "a.mkv"}, &join, &error));
  EXPECT_EQ(join.join, "o.mkv");
  EXPECT_EQ(join.joinParts, (std::vector<std::string>{"b.mkv", "a.mkv"}));
  struct Index {
    const char* value;
    int part;
  } indexes[] = {{"2", 2}, {"0", 0}, {"3", -1}, {"-1", -1}, {"1x", -1}, {"", -1}, {nullptr, -1}};
  for (const Index& c : indexes) {
    capture::RenderRequest part;
    ASSERT_TRUE(ParseRenderOptions({"--video", "v.mp4", "--parts", "3", "--part-index-from-env", "I"}, &part, &error));
    EXPECT_EQ(capture::TakePartIndex(c.value, &part, &error), c.part >= 0) << (c.value ? c.value : "unset");
    EXPECT_EQ(part.part, c.part);
  }
  // A name without a number field takes one frame, not several that overwrite each other.
  capture::RenderRequest options;
  ASSERT_TRUE(ParseRenderOptions({"--at", "1,2", "--out", "still.png"}, &options, &error));
  EXPECT_TRUE(capture::FrameTimes(options, 10, &error).empty());
  EXPECT_NE(error.find("no %d"), std::string::npos);
  // A range that would hold more frames than memory does is refused, not allocated.
  capture::RenderRequest huge;
  ASSERT_TRUE(ParseRenderOptions({"--from", "0", "--to", "400000000", "--out", "f%d.png"}, &huge, &error));
  EXPECT_TRUE(capture::FrameTimes(huge, 10, &error).empty());
  EXPECT_NE(error.find("too many"), std::string::npos);
  // A video that would start at or after the show's end has no frames.
  capture::RenderRequest late;
  ASSERT_TRUE(ParseRenderOptions({"--video", "v.mp4", "--from", "10"}, &late, &error));
  EXPECT_TRUE(capture::FrameTimes(late, 10, &error).empty());
}

// Runs demo-render with the arguments (and environment assignments before them); its exit status.
int RunRender(const std::string& arguments, const std::string& environment = "") {
  const std::string command = environment + " " + DEMO_RENDER_BIN + " " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Standard output of a command.
std::string Output(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

// Width and height from a PNG file's header; 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  const auto bytes = testsupport::ReadFile(path);
  if (bytes.size() < 24 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') return {0, 0};
  auto be = [&](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
  };
  return {be(16), be(20)};
}

// An image (PNG, JPEG, or the frame `frame` of a video) decoded by ffmpeg to R, G, B bytes.
struct Rgb {
  int width = 0;
  std::vector<uint8_t> bytes;
  uint32_t At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return i + 2 < bytes.size() ? 0xff000000u | (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2] : 0;
  }
};
Rgb Decode(const std::string& path, int width, int frame = 0) {
  const std::string raw = path + ".rgb";
  std::system(("ffmpeg -v error -y -i " + path + " -vf 'select=eq(n\\," + std::to_string(frame) +
               ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 " + raw)
                  .c_str());
  return Rgb{width, testsupport::ReadFile(raw)};
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((actual >> shift) & 0xff) - int((expected >> shift) & 0xff)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
  return ::testing::AssertionSuccess();
}

// A 96 x 64 show whose red 16 x 16 square moves 100 pixels a second to the right from (0, 10).
std::string MovingSquareShow(const std::string& dir, const std::string& mode = "SHOW") {
  testsupport::WriteFile(dir + "/show/red.png", fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, 0xffff0000)));
  testsupport::WriteText(dir + "/show/demo.ini", "<DEMO> " + mode +
                                                     " <SCREEN> 96 64 AUTO 3 <END> 1000\n"
                                                     "<IMAGE> red.png 0 10 100 100 100 0 0 0 0 0 0 0 1000 0 NOFADE\n"
                                                     "</DEMO>\n");
  return dir + "/show";
}

TEST(DemoRender, RendersEveryRequestedTimeIntoImageFiles) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  EXPECT_EQ(RunRender("--dir " + show + " --at 0,50,20 --out " + dir + "/f%d.png"), 0);
  for (const char* name : {"/f0.png", "/f20.png", "/f50.png"}) EXPECT_EQ(PngSize(dir + name), std::make_pair(96u, 64u));
  // Numbered 0, 1, 2 ... with a zero-padded field: a plain ffmpeg "%05d" input reads them in order.
  EXPECT_EQ(RunRender("--dir " + show + " --size 40x30 --from 0 --to 4 --fps 50 --sequence --quiet --out " + dir +
                      "/g%05d.png"),
            0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(PngSize(dir + "/g0000" + std::to_string(i) + ".png"), std::make_pair(40u, 30u));
  EXPECT_FALSE(std::filesystem::exists(dir + "/g00002.png"));  // 0.04 s at 50 fps: frames 0 and 1
  // JPEG by the extension; the square at t = 0.3 s is at x = 30.
  EXPECT_EQ(RunRender("--dir " + show + " --at 30 --out " + dir + "/j%d.jpg"), 0);
  const auto jpeg = testsupport::ReadFile(dir + "/j30.jpg");
  ASSERT_GT(jpeg.size(), 3u);
  EXPECT_EQ(jpeg[0], 0xff);
  EXPECT_EQ(jpeg[1], 0xd8);
  if (HaveFfmpeg()) {
    const Rgb image = Decode(dir + "/j30.jpg", 96);
    EXPECT_TRUE(Near(image.At(37, 18), 0xffff0000, 24));
    EXPECT_TRUE(Near(image.At(24, 18), 0xff000000, 24));
  }
}

TEST(DemoRender, BadArgumentsAreRefusedBeforeAnyWork) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  const std::string cases[] = {
      "--at 0",                                            // no output
      "--at -5 --out " + dir + "/n%d.png",                 // negative time
      "--from 50 --to 10 --out " + dir + "/n%d.png",       // reversed
      "--video " + dir + "/n.mp4 --fps 0",                 // zero frame rate
      "--video " + dir + "/n.avi",                         // unknown extensions
      "--at 5 --out " + dir + "/n%d.tga",
      "--at 5,6 --out " + dir + "/n.png",                  // two frames, one name
      "--video " + dir + "/n.mp4 --from 1000",             // starts at the show's end
      "--video " + dir + "/n.mp4 --size 95x64",            // odd video size
      "--at 5 --supersample 4 --size 8000x8000 --out " + dir + "/n%d.png",  // past the device's limits
      "--at 5 --supersample 2 --size 4000x4000 --out " + dir + "/n%d.png",  // past the screen bound
      "--video " + dir + "/n.mp4 --preset quick",
      "--video " + dir + "/n.webm --preset fast",                            // VP9 has no presets
      "--video " + dir + "/missing/n.mp4",                                   // no such folder
  };
  for (const std::string& args : cases) EXPECT_EQ(RunRender("--dir " + show + " " + args), 2) << args;
  // Bounds from the environment: a smaller screen bound, and a size the screen bound allows but
  // the encoder does not take.
  EXPECT_EQ(RunRender("--dir " + show + " --at 5 --size 96x64 --out " + dir + "/n%d.png", "DEMO_MAX_SCREEN_PIXELS=6000"), 2);
  EXPECT_EQ(RunRender("--dir " + show + " --video " + dir + "/n.mp4 --size 16384x16384",
                      "DEMO_MAX_SCREEN_PIXELS=268435456"),
            2);
  EXPECT_EQ(RunRender("--dir " + show + " --video " + dir + "/n.mp4", "DEMO_FFMPEG=" + dir + "/no-such-program"), 2);
  std::filesystem::create_directories(show + "/folder.mp4");
  EXPECT_EQ(RunRender("--dir " + show + " --video " + show + "/folder.mp4"), 2);  // a folder as the video
  // Nothing was written.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files += entry.path().filename() != "show";
  EXPECT_EQ(files, 0);

  // Failures after the arguments are checked: exit status 1.
  EXPECT_EQ(RunRender("--dir " + dir + "/none --at 0 --out " + dir + "/f%d.png"), 1);  // no show folder
  EXPECT_EQ(RunRender("--dir " + dir + " --at 0 --out " + dir + "/f%d.png"), 1);       // no demo.ini
  EXPECT_EQ(RunRender("--dir " + show + " --at 0 --out " + dir + "/missing/folder/f%d.png"), 1);
}

TEST(DemoRender, AFailedEncoderLeavesNoVideoBehind) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  // An encoder that writes part of its output file (the last argument), then fails.
  testsupport::WriteText(dir + "/bin/ffmpeg",
                         "#!/bin/sh\nfor last; do :; done\necho partial > \"${last#file:}\"\n"
                         "head -c 1000 > /dev/null\nexit 1\n");
  std::filesystem::permissions(dir + "/bin/ffmpeg", std::filesystem::perms::owner_all);
  testsupport::WriteText(dir + "/out/clip.mp4", "an older video");
  EXPECT_EQ(RunRender("--dir " + show + " --video " + dir + "/out/clip.mp4 --to 200", "DEMO_FFMPEG=" + dir + "/bin/ffmpeg"),
            1);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/out")) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file is left
  const auto old = testsupport::ReadFile(dir + "/out/clip.mp4");
  EXPECT_EQ(std::string(old.begin(), old.end()), "an older video");

  // An encoder that takes every frame and exits 0 without writing anything has failed too.
  testsupport::WriteText(dir + "/bin/ffmpeg", "#!/bin/sh\ncat > /dev/null\nexit 0\n");
  EXPECT_EQ(RunRender("--dir " + show + " --video " + dir + "/out/new.mp4 --to 200", "DEMO_FFMPEG=" + dir + "/bin/ffmpeg"),
            1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/new.mp4"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/out"), {}), 1);
}

// An encoder stand-in that takes the frames and writes "video" as its output (the last argument).
void WriteFakeEncoder(const std::string& path, const std::string& extra = "") {
  testsupport::WriteText(path, "#!/bin/sh\nfor last; do :; done\n" + extra + "cat > /dev/null\necho video > \"${last#file:}\"\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string Text(const std::string& path) {
  const auto bytes = testsupport::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(DemoRender, OverwritingKeepsTheModeAndWritesThroughALink) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  WriteFakeEncoder(dir + "/bin/ffmpeg");
  const std::string encoder = "DEMO_FFMPEG=" + dir + "/bin/ffmpeg";
  namespace fs = std::filesystem;
  testsupport::WriteText(dir + "/kept.mp4", "old");
  fs::permissions(dir + "/kept.mp4", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(RunRender("--dir " + show + " --video " + dir + "/kept.mp4 --to 10", encoder), 0);
  EXPECT_EQ(Text(dir + "/kept.mp4"), "video\n");
  EXPECT_EQ(fs::status(dir + "/kept.mp4").permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A link named as the video stays a link; the video lands at its target (here in another folder).
  fs::create_directories(dir + "/videos");
  testsupport::WriteText(dir + "/videos/target.mp4", "old");
  fs::create_symlink("videos/target.mp4", dir + "/link.mp4");
  ASSERT_EQ(RunRender("--dir " + show + " --video " + dir + "/link.mp4 --to 10", encoder), 0);
  EXPECT_TRUE(fs::is_symlink(dir + "/link.mp4"));
  EXPECT_EQ(Text(dir + "/videos/target.mp4"), "video\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/videos"), {}), 1);  // no temporary file left
}

TEST(DemoRender, EverySignalThatEndsARunRemovesItsFiles) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  // The encoder says when it runs, then takes frames for as long as they come.
  WriteFakeEncoder(dir + "/bin/ffmpeg", "touch " + dir + "/started\n");
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    std::filesystem::remove(dir + "/started");
    std::filesystem::create_directories(dir + "/out");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("DEMO_FFMPEG", (dir + "/bin/ffmpeg").c_str(), 1);
      const std::string out = dir + "/out/long.mp4";
      std::vector<std::string> args = {DEMO_RENDER_BIN, "--dir", show, "--video", out, "--to", "4000000", "--quiet"};
      // A part's run too: a part stopped half-way leaves no part file.
      if (signal == SIGTERM) args.insert(args.end(), {"--part", "1/2"});
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(DEMO_RENDER_BIN, argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Waits on the encoder's start (a generous deadline: the machine may be busy).
    testsupport::WaitUntil([&] { return std::filesystem::exists(dir + "/started"); });
    ASSERT_TRUE(std::filesystem::exists(dir + "/started"));
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "signal " << signal;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/out"), {}), 0) << "signal " << signal;
  }
}

TEST(DemoRender, TheEncoderIsFoundBeforeEnteringTheShowFolder) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  // PATH names the folder "bin" relative to where the program starts; the show brings its own
  // bin/ffmpeg, which must never run.
  WriteFakeEncoder(dir + "/bin/ffmpeg");
  WriteFakeEncoder(show + "/bin/ffmpeg", "touch " + dir + "/show-program-ran\n");
  const int status = std::system(("cd " + dir + " && PATH=bin:$PATH " + DEMO_RENDER_BIN +
                                  " --dir show --video clip.mp4 --to 10 --quiet 2>/dev/null").c_str());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Text(dir + "/clip.mp4"), "video\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/show-program-ran"));
}

TEST(DemoRender, VideoHasItsFramesSizeLengthAndTheLoopedSoundtrack) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  // A one-second soundtrack: a tone for its first half, silence for the second.
  std::filesystem::create_directories(show + "/data");
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i \"sine=frequency=440:duration=1,volume='lt(t,0.5)':eval=frame\""
                         " -ar 44100 -ac 1 -c:a libmp3lame -b:a 128k " + show + "/data/demo.mp3")
                            .c_str()),
            0);
  // 2.5 seconds from 0.25 s at 24 fps: 60 frames.
  ASSERT_EQ(RunRender("--dir " + show + " --video " + dir + "/clip.mp4 --from 25 --to 275 --fps 24 --crf 10 --quiet"), 0);
  const std::string probe = "ffprobe -v error -count_frames -of default=nw=1 -show_entries ";
  EXPECT_EQ(Output(probe + "stream=codec_name,width,height,nb_read_frames,r_frame_rate -select_streams v " + dir +
                   "/clip.mp4"),
            "codec_name=h264\nwidth=96\nheight=64\nr_frame_rate=24/1\nnb_read_frames=60\n");
  EXPECT_EQ(Output(probe + "stream=codec_name -select_streams a " + dir + "/clip.mp4"), "codec_name=aac\n");
  const double videoLength = std::atof(Output("ffprobe -v error -of csv=p=0 -select_streams v -show_entries "
                                              "stream=duration " + dir + "/clip.mp4").c_str());
  const double audioLength = std::atof(Output("ffprobe -v error -of csv=p=0 -select_streams a -show_entries "
                                              "stream=duration " + dir + "/clip.mp4").c_str());
  EXPECT_NEAR(videoLength, 2.5, 0.01);
  EXPECT_NEAR(audioLength, 2.5, 0.05);

  // The track starts 0.25 s in and loops: tone until 0.25, silence to 0.75, tone to 1.25, silence
  // to 1.75, tone to 2.25, silence to the end.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + dir + "/clip.mp4 -vn -ac 1 -ar 8000 -f s16le " + dir + "/sound.raw")
                            .c_str()),
            0);
  const auto raw = testsupport::ReadFile(dir + "/sound.raw");
  auto loudness = [&](double from, double to) {
    double sum = 0;
    int count = 0;
    for (size_t i = size_t(from * 8000); i < size_t(to * 8000) && 2 * i + 1 < raw.size(); ++i, ++count) {
      const int16_t s = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
      sum += double(s) * s;
    }
    return count ? std::sqrt(sum / count) : 0.0;
  };
  const double tone = loudness(0.05, 0.2), gap = loudness(0.35, 0.65);
  EXPECT_GT(tone, 1000.0);
  EXPECT_LT(gap, tone / 20);
  EXPECT_GT(loudness(0.85, 1.15), tone / 2);
  EXPECT_LT(loudness(1.35, 1.65), tone / 20);
  EXPECT_GT(loudness(1.85, 2.15), tone / 2);
  EXPECT_LT(loudness(2.3, 2.45), tone / 20);

  // Frame 12 (DemoTime 25 + 50) against the image of that time: the square at x = 75.
  ASSERT_EQ(RunRender("--dir " + show + " --at 75 --out " + dir + "/still%d.png"), 0);
  const Rgb still = Decode(dir + "/still75.png", 96), frame = Decode(dir + "/clip.mp4", 96, 12);
  ASSERT_EQ(frame.bytes.size(), 96u * 64 * 3);
  for (const auto& [x, y] : {std::pair{83, 18}, {70, 18}, {30, 40}, {92, 12}, {78, 22}}) {
    EXPECT_TRUE(Near(frame.At(x, y), still.At(x, y), 12)) << x << "," << y;
  }
  EXPECT_TRUE(Near(still.At(83, 18), 0xffff0000, 2));
  EXPECT_TRUE(Near(still.At(70, 18), 0xff000000, 2));
}

TEST(DemoRender, TheLoopedSoundtrackStaysOnItsFramesSampleBySample) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  // A 0.73 s click track (clicks at 0.10 and 0.40 s) as MP3: the encoder puts its start padding in
  // front, which the decoder must drop, and a track that is not a whole number of frames long.
  constexpr int kRate = 44100;
  constexpr double kLength = 0.73, kClicks[] = {0.10, 0.40};
  std::filesystem::create_directories(show + "/data");
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i \"aevalsrc='0.8*(between(n,4410,4449)+between(n,17640,17679))'"
                         ":s=44100:d=0.73\" -ac 1 -c:a libmp3lame -b:a 128k " + show + "/data/demo.mp3")
                            .c_str()),
            0);
  // From 0.90 s (past the first loop) for 3 s: the track loops four more times.
  for (const char* type : {".mp4", ".webm"}) {
    const std::string clip = dir + "/clicks" + type;
    ASSERT_EQ(RunRender("--dir " + show + " --video " + clip + " --from 90 --to 390 --fps 25 --quiet"), 0) << type;
    ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + clip + " -vn -ac 1 -ar 44100 -f f32le " + dir + "/clicks.raw")
                              .c_str()),
              0);
    const auto raw = testsupport::ReadFile(dir + "/clicks.raw");
    std::vector<float> sound(raw.size() / 4);
    std::memcpy(sound.data(), raw.data(), sound.size() * 4);
    // The track's length is the video's to within one frame of the audio codec.
    EXPECT_NEAR(double(sound.size()) / kRate, 3.0, 0.025) << type;
    // Onsets: loud after a quiet stretch.
    std::vector<double> onsets;
    int64_t lastLoud = -kRate;
    for (size_t i = 0; i < sound.size(); ++i)
      if (std::abs(sound[i]) > 0.2f) {
        if (int64_t(i) - lastLoud > kRate / 20) onsets.push_back(double(i) / kRate);
        lastLoud = int64_t(i);
      }
    // Where each click falls in the video: DemoTime 0.90 + t is track time (0.90 + t) mod 0.73.
    std::vector<double> expected;
    for (int loop = 1; loop < 8; ++loop)
      for (double click : kClicks)
        if (const double t = click + loop * kLength - 0.90; t >= 0 && t < 3.0) expected.push_back(t);
    ASSERT_EQ(onsets.size(), expected.size()) << type;
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_NEAR(onsets[i], expected[i], 0.004) << type << " click " << i;  // a few ms, not 25 per loop
  }
}

TEST(DemoRender, ASoundtrackIsReadAsMp3FromItsOwnFileOnly) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir);
  // A playlist named as the soundtrack that would pull another local file into the video.
  std::filesystem::create_directories(show + "/data");
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a libmp3lame " + dir + "/private.mp3").c_str()),
            0);
  testsupport::WriteText(show + "/data/demo.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + dir +
                                                      "/private.mp3\n#EXT-X-ENDLIST\n");
  EXPECT_EQ(RunRender("--dir " + show + " --video " + dir + "/clip.mp4 --to 100 --quiet"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir + "/clip.mp4"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // the show and private.mp3
}

// Per-frame checksums of a video's pictures, one line a frame.
std::string FrameSums(const std::string& video) {
  return Output("ffmpeg -v error -i " + video + " -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f2,6");
}

TEST(DemoRender, PartsJoinedEqualTheOneProcessVideo) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
  const std::string dir = testsupport::FreshDir();
  const std::string show = DEMO_SAMPLE_SHOW_DIR;
  // 2.4 s around the orbit scene (DemoTime 4 to 6 s, trail passes on, lens flares that turn
  // each time they are drawn), lossless so that equal pictures give equal frames; the debug
  // overlay stays on. Parts 1 and 2 start inside the scene.
  const std::string capture = " --from 380 --to 620 --fps 10 --size 160x120 --crf 0 --preset ultrafast --quiet";
  ASSERT_EQ(RunRender("--dir " + show + " --video " + dir + "/whole.mkv" + capture), 0);
  std::string parts;
  for (int k = 0; k < 3; ++k) {
    const std::string part = dir + "/part" + std::to_string(k) + ".mkv";
    ASSERT_EQ(RunRender("--dir " + show + " --video " + part + " --part " + std::to_string(k) + "/3" + capture), 0);
    parts = " " + part + parts;  // in any order
  }
  ASSERT_EQ(RunRender("--dir " + show + " --join " + dir + "/joined.mkv" + parts), 0);
  const std::string whole = FrameSums(dir + "/whole.mkv");
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 24);
  EXPECT_EQ(FrameSums(dir + "/joined.mkv"), whole);
  // The soundtrack is muxed once over the whole: the same samples as the one-process video's.
  const std::string sound = " -v error -map 0:a -ac 1 -f s16le - | md5sum";
  EXPECT_EQ(Output("ffmpeg -i " + dir + "/joined.mkv" + sound), Output("ffmpeg -i " + dir + "/whole.mkv" + sound));
  EXPECT_NE(Output("ffmpeg -i " + dir + "/joined.mkv -v error -map 0:a -f null - && echo decoded"), "");

  // Refusals: exit status 2, nothing under the video's name.
  const std::string p0 = dir + "/part0.mkv", p1 = dir + "/part1.mkv", p2 = dir + "/part2.mkv";
  ASSERT_EQ(RunRender("--dir " + show + " --video " + dir + "/other.mkv --part 2/3 --size 320x240" +
                      capture.substr(0, capture.find(" --size"))),
            0);
  const std::string refused[] = {
      p0 + " " + p1,                              // one missing
      p0 + " " + p1 + " " + p1 + " " + p2,        // one twice
      p0 + " " + p1 + " " + dir + "/other.mkv",  // another size
      p0 + " " + p1 + " " + dir + "/whole.mkv",  // not a part
  };
  for (const std::string& list : refused) {
    EXPECT_EQ(RunRender("--dir " + show + " --join " + dir + "/refused.mkv " + list), 2) << list;
    EXPECT_FALSE(std::filesystem::exists(dir + "/refused.mkv")) << list;
  }
  EXPECT_EQ(RunRender("--dir " + MovingSquareShow(dir) + " --join " + dir + "/refused.mkv " + p0 + " " + p1 + " " + p2),
            2);  // another show
  EXPECT_EQ(RunRender("--dir " + show + " --join " + dir + "/refused.webm " + p0 + " " + p1 + " " + p2), 2);
}

TEST(DemoRender, SizeScalesTheWholePictureAndNoOverlayLeavesOutTheText) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = MovingSquareShow(dir, "DEBUG");
  // 96 x 64 onto 192 x 160: scale 2, the picture 16 rows down. The square at t = 0.2 s covers
  // x 20..35, y 10..25, so output x 40..71, y 36..67.
  ASSERT_EQ(RunRender("--dir " + show + " --at 20 --size 192x160 --no-overlay --out " + dir + "/big%d.png"), 0);
  ASSERT_EQ(PngSize(dir + "/big20.png"), std::make_pair(192u, 160u));
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed to decode the frames";
  const Rgb big = Decode(dir + "/big20.png", 192);
  struct Probe {
    int x, y;
    uint32_t color;
  } probes[] = {{40, 36, 0xffff0000}, {71, 67, 0xffff0000}, {39, 50, 0xff000000}, {72, 50, 0xff000000},
                {55, 35, 0xff000000}, {55, 68, 0xff000000}, {100, 5, 0xff000000}, {100, 155, 0xff000000}};
  for (const Probe& p : probes) EXPECT_TRUE(Near(big.At(p.x, p.y), p.color, 2)) << p.x << "," << p.y;

  // The debug overlay's "FPS: " text at (10, 10) is there by default and gone with --no-overlay.
  ASSERT_EQ(RunRender("--dir " + show + " --at 20 --out " + dir + "/text%d.png"), 0);
  ASSERT_EQ(RunRender("--dir " + show + " --at 20 --no-overlay --out " + dir + "/plain%d.png"), 0);
  const Rgb text = Decode(dir + "/text20.png", 96), plain = Decode(dir + "/plain20.png", 96);
  auto cyan = [](const Rgb& image) {
    int count = 0;
    for (int y = 8; y < 28; ++y)
      for (int x = 8; x < 48; ++x) count += Near(image.At(x, y), 0xff00ffff, 60);
    return count;
  };
  EXPECT_GT(cyan(text), 20);
  EXPECT_EQ(cyan(plain), 0);
}

}  // namespace
