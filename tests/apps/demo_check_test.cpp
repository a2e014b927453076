// demo's command line end to end: --help and --version, bad arguments, and the author's check's
// exit status and summary for a clean show, a broken one and a folder without a script.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "apps/demo/command_line.h"
#include "tests/support/test_support.h"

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
  testsupport::WriteText(dir + "/clean/data/demo.mp3", "the soundtrack is not decoded by the check");
  EXPECT_EQ(RunDemo("--check " + dir + "/clean", dir, &said), 0);
  EXPECT_NE(said.find("no problems found"), std::string::npos) << said;

  testsupport::WriteText(dir + "/broken/demo.ini", "<DEMO> SHOW <IMAGES> x.png </DEMO>");
  EXPECT_EQ(RunDemo("--check " + dir + "/broken", dir, &said), 1);
  EXPECT_NE(said.find("demo.ini: no <END> block"), std::string::npos) << said;
  EXPECT_NE(said.find("demo.ini:1: unknown tag <IMAGES>"), std::string::npos) << said;
  EXPECT_NE(said.find("soundtrack cannot be found"), std::string::npos) << said;
  EXPECT_NE(said.find("3 problems found"), std::string::npos) << said;
}

}  // namespace
