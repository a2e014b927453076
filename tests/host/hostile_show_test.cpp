// A show folder is outside input. Hostile values in every numeric field of the script and of a
// scene description, and folders standing where files are expected: each show starts, plays its
// frames with no sanitizer report and bounded work per frame, and says what it refused on stderr.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/os/settings.h"
#include "tests/engine/engine_fixture.h"
#include "tests/host/host_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tools/content/image_files.h"
#include "tools/content/scene_writer.h"
#include "tools/content/zip_writer.h"

namespace {

// The show: a scene slot (a textured quad), an image layer, an archive image and an animation
// block, every number a named field with a harmless default.
const char kScript[] =
    "<DEMO> NODEBUG\n<RESET> {reset}\n<END> {end}\n"
    "<3D_SCENE> STATIC scene.txt {sceneStart} {sceneEnd}\n"
    "<IMAGE> data\\img.png {x} {y} {scaleX} {scaleY} {speedX} {speedY} {scaleSpeedX} {scaleSpeedY} "
    "{rotation} {centerX} {centerY} {start} {stop} {load} INFADE\n"
    "<XIMAGE> img.png {x} {y} {scaleX} {scaleY} {speedX} {speedY} {scaleSpeedX} {scaleSpeedY} "
    "{rotation} {centerX} {centerY} {start} {stop} {load} OUTFADE\n"
    "<ANIMATION> data\\ball.pak {event} {load} {start} {stop} {animSpeed} 0 0 {scaleX} {scaleY} LOOP\n"
    "<V_SHADER> unused.png bar.x data\\img.png data\\img.png data\\wave.vsh {start} {stop} {load} 0 0 -5 0 0 0\n"
    "</DEMO>\n";
const char kScene[] =
    "<SCENE> data\\quad.trv LOOP <PLAYRATE> {playRate} <BLUR> ON {blurCount} {blurStep} "
    "<FOG> ON {fogStart} {fogEnd} {fogColor} </SCENE>\n";

const std::map<std::string, std::string> kDefaults = {
    {"reset", "300000"}, {"end", "100000"},   {"sceneStart", "0"}, {"sceneEnd", "100000"}, {"x", "4"},
    {"y", "4"},          {"scaleX", "100"},   {"scaleY", "100"},   {"speedX", "10"},      {"speedY", "10"},
    {"scaleSpeedX", "0"}, {"scaleSpeedY", "0"}, {"rotation", "360"}, {"centerX", "4"},  {"centerY", "4"},
    {"start", "0"},      {"stop", "100000"},  {"load", "0"},       {"event", "0"},        {"animSpeed", "0.1"},
    {"playRate", "1.0"}, {"blurCount", "2"},  {"blurStep", "1"},   {"fogStart", "1.0"},   {"fogEnd", "100.0"},
    {"fogColor", "0"},
};

// The text with every {field} replaced: the hostile value for field, the default for the others.
std::string Fill(std::string text, const std::string& field, const std::string& value) {
  for (const auto& [name, fallback] : kDefaults) {
    const std::string tag = "{" + name + "}";
    for (size_t at; (at = text.find(tag)) != std::string::npos;) text.replace(at, tag.size(), name == field ? value : fallback);
  }
  return text;
}

class HostileShowTest : public HostFixture {
 protected:
  // The show folder anew, holding the whole show with nothing wrong in it.
  void WriteCleanShow() {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    WriteContent();
    testsupport::WriteText("scene.txt", Fill(kScene, "", ""));
    testsupport::WriteText("demo.ini", Fill(kScript, "", ""));
  }
  void WriteContent() {
    std::filesystem::create_directories("data");
    const std::vector<uint8_t> png = fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xff20c040));
    testsupport::WriteFile("data/img.png", png);
    testsupport::WriteText("data/wave.vsh", "vs.1.1\nmov oPos, v0\n");
    ASSERT_TRUE(ziptool::WriteArchive("demo.bin", {{"img.png", png}}, os::ArchivePassword()));
    ASSERT_TRUE(enginetest::WriteQuadScene());
  }

  // Plays frames across the clock's range; each frame may issue at most kMaxDraws draw calls.
  void PlayFrames(const std::string& what) {
    for (int32_t t : {0, 1, 99, 255, 100000, 429496729}) {
      const uint64_t before = host_->Device()->Counters().drawCalls;
      FrameAt(t);
      EXPECT_LE(host_->Device()->Counters().drawCalls - before, kMaxDraws) << what << " at " << t;
    }
  }

  // The scene's passes are the main frame and at most DEMO_MAX_BLUR_COUNT trails, the rest a few
  // sprites: far below this.
  static constexpr uint64_t kMaxDraws = 4 * 64 + 64;
};

TEST_F(HostileShowTest, EveryNumericFieldTakesHostileValues) {
  WriteContent();
  const char* values[] = {"-2147483648", "2147483647", "-1", "0", "99999999999", "1e39", "-1e39", "nan", "inf"};
  for (const auto& [field, unused] : kDefaults) {
    for (const char* value : values) {
      const std::string what = field + " = " + value;
      testsupport::WriteText("scene.txt", Fill(kScene, field, value));
      // Only the start-up's lines are captured: a sanitizer report from a frame must reach the log.
      testsupport::StderrCapture stderrCapture;
      const bool started = Start(Fill(kScript, field, value));
      const std::string said = stderrCapture.Take();
      ASSERT_TRUE(started) << what;
      PlayFrames(what);
      host_.reset();
      if (field == "playRate" && std::string(value) == "1e39") {
        EXPECT_NE(said.find("scene.txt:1: <PLAYRATE> inf is held to 1e+06"), std::string::npos) << said;
      }
      if (field == "blurCount" && std::string(value) == "2147483647") {
        EXPECT_NE(said.find("scene.txt:1: <BLUR> count 2147483647 is held to 64"), std::string::npos) << said;
      }
      os::ResetMessages();
    }
  }
}

TEST_F(HostileShowTest, TheBackBufferIsHeldToItsBoundWithItsAspect) {
  struct Case {
    int32_t width, height;
    int heldWidth, heldHeight;
  } cases[] = {
      {800, 600, 800, 600},        {4096, 4096, 4096, 4096},    {16384, 16384, 4096, 4096},
      {16384, 4096, 8192, 2048},   {2147483647, 1, 16384, 1},   {-2147483648, 600, 1024, 768},
      {0, 0, 1024, 768},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.ScreenWidth = c.width;
    settings.ScreenHeight = c.height;
    int width = 0, height = 0;
    testsupport::StderrCapture stderrCapture;
    Host::BackBufferSize(settings, HostOptions{}, &width, &height);
    const std::string said = stderrCapture.Take();
    EXPECT_EQ(width, c.heldWidth) << c.width << " x " << c.height;
    EXPECT_EQ(height, c.heldHeight) << c.width << " x " << c.height;
    EXPECT_LE(uint64_t(width) * uint64_t(height), os::MaxScreenPixels());
    EXPECT_EQ(said.empty(), (width == c.width && height == c.height) || c.width <= 0 || c.height <= 0) << said;
  }
}

// How many lines of said name the file (its name, slashes either way) and give the reason: a file
// that cannot be used is said once, with why.
int LinesSaying(const std::string& said, const std::string& file, const std::string& reason) {
  std::string backslashed = file;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::istringstream lines(said);
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    if ((line.find(file) != std::string::npos || line.find(backslashed) != std::string::npos) &&
        line.find(reason) != std::string::npos)
      ++count;
  return count;
}

// Folders standing where the show expects files: the show goes on without them, each said once
// with why; a folder named demo.ini is no script (the missing-script box and the quit request).
TEST_F(HostileShowTest, FoldersWhereFilesAreExpected) {
  struct Case {
    const char* folder;     // made a folder in place of the file
    const char* said;       // expected on stderr
    bool missingScriptBox;  // the show does not start
  } cases[] = {
      {"demo.ini", "is a folder, not a file", true},
      {"data/img.png", "is a folder, not a file", false},
      {"demo.bin", "is a folder, not a file", false},
      {"scene.txt", "is a folder, not a file", false},
      {"data/quad.trv", "is a folder, not a file", false},
      {"data/red.bmp", "is a folder, not a file", false},
      {"data/ball.pak", nullptr, false},
  };
  for (const Case& c : cases) {
    WriteCleanShow();
    std::filesystem::remove_all(c.folder);
    std::filesystem::create_directories(c.folder);
    os::ClearShownBoxes();
    os::ResetMessages();
    testsupport::StderrCapture stderrCapture;
    const bool started = Start("");
    const std::string said = stderrCapture.Take();
    // A script that cannot be read stops the start-up; every other folder leaves an element empty.
    ASSERT_EQ(started, !c.missingScriptBox) << c.folder;
    if (!c.missingScriptBox) PlayFrames(c.folder);
    host_.reset();
    if (c.said) {
      EXPECT_EQ(LinesSaying(said, c.folder, c.said), 1) << c.folder << ":\n" << said;
    }
    const bool box = !os::ShownBoxes().empty() && os::ShownBoxes()[0].text == "ERROR! Brak pliku demo.ini!";
    EXPECT_EQ(box, c.missingScriptBox) << c.folder;
  }
}

// Special files where the show expects files: a FIFO with no writer (an open or a read that waits
// would hold the start-up for ever) and a link to /dev/zero (bytes without end) as the script, an
// image, an archive, a scene file, a shader and the soundtrack. Each is said once as no regular
// file, and the show goes on without it; only an unreadable script stops the start-up.
TEST_F(HostileShowTest, SpecialFilesWhereFilesAreExpected) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  playMusic_ = true;
  const char* files[] = {"demo.ini", "data/img.png", "demo.bin", "scene.txt", "data/wave.vsh", "data/demo.mp3"};
  for (const char* file : files) {
    for (const bool fifo : {true, false}) {
      const std::string what = std::string(file) + (fifo ? " as a FIFO" : " as a link to /dev/zero");
      WriteCleanShow();
      std::filesystem::remove(file);
      // The link leads outside the show folder: let it through, so the file's kind is what refuses it.
      if (fifo)
        ASSERT_EQ(mkfifo(file, 0600), 0) << what;
      else
        std::filesystem::create_symlink("/dev/zero", file);
      setenv("DEMO_ALLOW_OUTSIDE", fifo ? "" : "1", 1);
      os::ClearShownBoxes();
      os::ResetMessages();
      script::ForgetReported();
      testsupport::StderrCapture stderrCapture;
      const bool started = Start("");
      if (started) PlayFrames(what);
      host_.reset();
      const std::string said = stderrCapture.Take();
      const bool script = std::string(file) == "demo.ini";
      EXPECT_EQ(started, !script) << what << ":\n" << said;
      EXPECT_EQ(LinesSaying(said, file, "is not a regular file"), 1) << what << ":\n" << said;
    }
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("DEMO_ALLOW_OUTSIDE");
}

// SIGTERM and SIGINT end a show whose frames would draw for a long time: from the signal on, the
// frame draws nothing more, and the main loop's next look at the queue takes a quit request.
TEST_F(HostileShowTest, AQuitSignalStopsDrawingAndEndsTheShow) {
  WriteContent();
  testsupport::WriteText("scene.txt", Fill(kScene, "", ""));
  for (const int signal : {SIGTERM, SIGINT}) {
    ASSERT_TRUE(Start(Fill(kScript, "", ""))) << signal;
    FrameAt(100);
    const uint64_t drawn = host_->Device()->Counters().drawCalls;
    ASSERT_GT(drawn, 0u) << signal;
    os::CatchQuitSignals();
    std::raise(signal);
    EXPECT_TRUE(os::QuitSignalled()) << signal;
    FrameAt(200);
    EXPECT_EQ(host_->Device()->Counters().drawCalls, drawn) << signal;
    os::Message message;
    ASSERT_TRUE(os::PeekMessage(&message)) << signal;
    EXPECT_EQ(message.type, os::MessageType::Quit) << signal;
    EXPECT_FALSE(os::PeekMessage(&message)) << "the quit request comes once";
    host_.reset();
    // The handler is reset by the signal; a second one would end the process.
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << signal;
    os::ResetMessages();
    EXPECT_FALSE(os::QuitSignalled());
  }
}

}  // namespace
