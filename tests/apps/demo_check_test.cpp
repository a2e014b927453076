// demo's command line end to end: --help and --version, bad arguments, and the author's check's
// exit status and summary for a clean show, a broken one and a folder without a script; then the
// sample show broken one file at a time, each break found by the check with the line a play gives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/demo/command_line.h"
#include "platform/os/settings.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"
#include "tools/content/zip_writer.h"

namespace {

// Runs demo with the arguments; returns the exit status and keeps what it wrote.
int RunDemo(const std::string& arguments, const std::string& dir, std::string* output = nullptr) {
  const std::string out = dir + "/out.txt";
  const int status = std::system((std::string(DEMO_BIN) + " " + arguments + " >" + out + " 2>&1").c_str());
  if (output) {
    const auto bytes = testsupport::ReadFile(out);
    output->assign(bytes.begin(), bytes.end());
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DemoOptions, CommandLineTable) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    bool check;
    int32_t start;
    std::string dir;
    bool watch = false;
    bool timeline = false;
    std::string svg = "";
  } cases[] = {
      {{}, true, false, 0, ""},
      {{"show"}, true, false, 0, "show"},
      {{"--start", "250", "show"}, true, false, 250, "show"},
      {{"--check", "show"}, true, true, 0, "show"},
      {{"--watch", "--start", "250", "show"}, true, false, 250, "show", true},
      {{"--start"}, false, false, 0, ""},
      {{"--start", "-5"}, false, false, 0, ""},
      {{"--start", "2s"}, false, false, 0, ""},
      {{"a", "b"}, false, false, 0, ""},
      {{"--bogus"}, false, false, 0, ""},
      {{"--check", "--start", "10"}, false, false, 0, ""},
      {{"--check", "--watch"}, false, false, 0, ""},
      // The picture's file comes only in the option's own word: a word after it is the folder.
      {{"--timeline", "show"}, true, false, 0, "show", false, true, ""},
      {{"--timeline=t.svg", "show"}, true, false, 0, "show", false, true, "t.svg"},
      {{"--timeline", "--check"}, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    DemoOptions options;
    std::string error;
    EXPECT_EQ(ParseDemoOptions(c.args, &options, &error), c.ok) << error;
    if (!c.ok) continue;
    EXPECT_EQ(options.check, c.check);
    EXPECT_EQ(options.startTime, c.start);
    EXPECT_EQ(options.dir, c.dir);
    EXPECT_EQ(options.watch, c.watch);
    EXPECT_EQ(options.timeline, c.timeline);
    EXPECT_EQ(options.timelineSvg, c.svg);
  }
}

TEST(DemoCommand, HelpVersionAndBadArguments) {
  const std::string dir = testsupport::FreshDir();
  std::string said;
  EXPECT_EQ(RunDemo("--help", dir, &said), 0);
  EXPECT_NE(said.find("usage: demo"), std::string::npos);
  EXPECT_EQ(RunDemo("--version", dir, &said), 0);
  EXPECT_EQ(said.rfind("demo ", 0), 0u);
  EXPECT_EQ(RunDemo("--bogus", dir), 2);
}

TEST(DemoCommand, CheckExitStatus) {
  const std::string dir = testsupport::FreshDir();
  std::string said;
  // No script: start-up cannot begin.
  EXPECT_EQ(RunDemo("--check " + dir + "/empty", dir, &said), 1);
  testsupport::WriteText(dir + "/empty/x", "");
  EXPECT_EQ(RunDemo("--check " + dir + "/empty", dir, &said), 1);
  EXPECT_NE(said.find("the show cannot start"), std::string::npos) << said;

  testsupport::WriteText(dir + "/clean/demo.ini", "<DEMO> SHOW <END> 100 </DEMO>");
  testsupport::WriteFile(dir + "/clean/data/demo.mp3", testsupport::ReadFile(DEMO_SAMPLE_SHOW_DIR "/data/demo.mp3"));
  EXPECT_EQ(RunDemo("--check " + dir + "/clean", dir, &said), 0);
  EXPECT_NE(said.find("no problems found"), std::string::npos) << said;

  testsupport::WriteText(dir + "/broken/demo.ini", "<DEMO> SHOW <IMAGES> x.png </DEMO>");
  EXPECT_EQ(RunDemo("--check " + dir + "/broken", dir, &said), 1);
  EXPECT_NE(said.find("demo.ini: no <END> block"), std::string::npos) << said;
  EXPECT_NE(said.find("demo.ini:1: unknown tag <IMAGES>"), std::string::npos) << said;
  EXPECT_NE(said.find("soundtrack cannot be found"), std::string::npos) << said;
  EXPECT_NE(said.find("3 problems found"), std::string::npos) << said;
}

TEST(DemoCommand, CheckLoadsWhatAPlayLoads) {
  const std::string dir = testsupport::FreshDir();
  const std::string show = dir + "/show";
  // The sample show passes: every file it names loads, the soundtrack decodes.
  std::filesystem::copy(DEMO_SAMPLE_SHOW_DIR, show, std::filesystem::copy_options::recursive);
  std::string said;
  EXPECT_EQ(RunDemo("--check " + show, dir, &said), 0) << said;
  EXPECT_NE(said.find("no problems found"), std::string::npos) << said;

  const std::string junk = "these bytes are no kind of file";
  // Each break, made in a fresh copy of the show, and the line the check must give for it.
  struct Break {
    const char* what;
    std::function<void()> make;
    std::string line;
    int problems = 1;  // the archive written anew also lacks the load screen's image
  } breaks[] = {
      {"a shader that does not assemble",
       [&] { testsupport::WriteText(show + "/data/twist.vsh", "vs.1.1\nfrobnicate r0, v0\n"); },
       "data\\twist.vsh: the vertex shader does not assemble: line 2: unknown instruction 'frobnicate'; the effect "
       "draws nothing"},
      {"a damaged .x mesh", [&] { testsupport::WriteText(show + "/data/column.x", "xof 0303txt 0032\nMesh {\n"); },
       "data\\column.x: mesh file cannot be decoded: not a readable .x mesh"},
      {"a damaged soundtrack", [&] { testsupport::WriteText(show + "/data/demo.mp3", junk); },
       "data\\demo.mp3: soundtrack cannot be decoded"},
      {"a missing scene description", [&] { std::filesystem::remove(show + "/disc.txt"); },
       "demo.ini:14: scene description file disc.txt cannot be found"},
      {"a scene description with a wrong word",
       [&] { testsupport::WriteText(show + "/disc.txt", "<SCENE> data\\disc.trv <PLAYRAT> 1 </SCENE>"); },
       "disc.txt:1: unknown keyword <PLAYRAT> in a scene description is skipped (did you mean <PLAYRATE>?)"},
      {"a damaged scene file", [&] { testsupport::WriteText(show + "/data/disc.trv", junk); },
       "data\\disc.trv: not a scene file, or damaged"},
      {"a damaged archive entry",
       [&] {
         // A good image whose compressed bytes are then flipped in the middle.
         const auto back = fixtures::Jpeg(64, 64, fixtures::Solid(64, 64, 0xff3060c0));
         ASSERT_TRUE(ziptool::WriteArchive(show + "/demo.bin", {{"back.jpg", back}}, os::ArchivePassword()));
         auto bytes = testsupport::ReadFile(show + "/demo.bin");
         for (size_t i = 0; i < 16; ++i) bytes[bytes.size() / 2 + i] ^= 0x5a;
         testsupport::WriteFile(show + "/demo.bin", bytes);
       },
       "demo.ini:24: the image back.jpg in the archive is damaged (demo.bin)", 2},
  };
  for (const Break& b : breaks) {
    std::filesystem::remove_all(show);
    std::filesystem::copy(DEMO_SAMPLE_SHOW_DIR, show, std::filesystem::copy_options::recursive);
    b.make();
    EXPECT_EQ(RunDemo("--check " + show, dir, &said), 1) << b.what << "\n" << said;
    EXPECT_NE(said.find(b.line), std::string::npos) << b.what << "\n" << said;
    // Said once, through the one path that counts it: the problems and the summary, nothing else.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), b.problems + 1) << b.what << "\n" << said;
    EXPECT_NE(said.find(": " + std::to_string(b.problems) + (b.problems == 1 ? " problem found" : " problems found")),
              std::string::npos)
        << b.what << "\n" << said;
  }
}

}  // namespace
