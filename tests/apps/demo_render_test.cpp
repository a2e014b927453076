// demo-render: its command line, and a tiny show rendered end to end into PNG files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "apps/render_options.h"
#include "tests/support/test_support.h"

namespace {

TEST(RenderOptions, CommandLineTable) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::vector<int32_t> times;
  } cases[] = {
      {{"--at", "300,100,200", "--out", "f%d.png"}, true, {100, 200, 300}},
      {{"--from", "10", "--to", "14", "--step", "2", "--out", "f%d.png"}, true, {10, 12, 14}},
      {{"--from", "5", "--to", "5", "--out", "x"}, true, {5}},
      {{"--at", "1", "--from", "2", "--to", "3", "--out", "x"}, false, {}},
      {{"--from", "2", "--out", "x"}, false, {}},
      {{"--at", "1,,2", "--out", "x"}, false, {}},
      {{"--at", "1"}, false, {}},
      {{"--at", "1", "--out", "x", "--size", "0x10"}, false, {}},
      {{"--at", "1", "--out", "x", "--bogus", "1"}, false, {}},
      {{"--from", "9", "--to", "3", "--out", "x"}, false, {}},
  };
  for (const Case& c : cases) {
    RenderOptions options;
    std::string error;
    EXPECT_EQ(ParseRenderOptions(c.args, &options, &error), c.ok) << error;
    if (c.ok) EXPECT_EQ(options.times, c.times);
  }
  EXPECT_EQ(FrameFileName("out/frame%d.png", 42), "out/frame42.png");
}

int RunRender(const std::string& arguments) {
  const int status = std::system((std::string(DEMO_RENDER_BIN) + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

TEST(DemoRender, RendersEveryRequestedTimeIntoPngFiles) {
  const std::string dir = testsupport::FreshDir();
  testsupport::WriteText(dir + "/show/demo.ini", "<DEMO> SHOW <SCREEN> 96 64 AUTO 3 <END> 10 </DEMO>");
  EXPECT_EQ(RunRender("--dir " + dir + "/show --at 0,50,20 --out " + dir + "/f%d.png"), 0);
  for (const char* name : {"/f0.png", "/f20.png", "/f50.png"}) EXPECT_EQ(PngSize(dir + name), std::make_pair(96u, 64u));
  EXPECT_EQ(RunRender("--dir " + dir + "/show --size 40x30 --from 0 --to 2 --out " + dir + "/g%d.png"), 0);
  EXPECT_EQ(PngSize(dir + "/g2.png"), std::make_pair(40u, 30u));
}

TEST(DemoRender, ExitStatusForFailures) {
  const std::string dir = testsupport::FreshDir();
  EXPECT_EQ(RunRender("--at 0"), 2);
  EXPECT_EQ(RunRender("--dir " + dir + " --at 0 --out " + dir + "/f%d.png"), 1);  // no demo.ini
  testsupport::WriteText(dir + "/demo.ini", "<END> 10");
  EXPECT_EQ(RunRender("--dir " + dir + " --at 0 --out " + dir + "/missing/folder/f%d.png"), 1);
}

}  // namespace
