// The programs' one front end: its option table read in both value forms, its refusals, --help
// and --version; then every program run for real, answering --help and --version with status 0
// and refusing an unknown option or a bad value in one line with status 2.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "apps/front_end/front_end.h"
#include "tests/support/test_support.h"

namespace {

using Words = std::vector<std::string>;

// A table like a program's: a flag, a value kept as given, a bounded number, and an option that
// takes the rest of the command line.
struct Sample {
  bool quiet = false;
  std::string dir;
  int32_t step = 0;
  frontend::Parsed parsed;
  std::string error;

  bool Parse(const Words& args) {
    const std::vector<frontend::Option> table = {
        frontend::Flag({"--quiet", "-q"}, &quiet),
        frontend::Text({"--dir", "-d"}, "a folder", &dir),
        frontend::Number({"--step"}, "hundredths", &step, 1, 100, "bad step", " (1 to 100)"),
        {{"--join"}, nullptr, nullptr, true},
    };
    return frontend::Parse(table, args, &parsed, &error);
  }
};

TEST(FrontEnd, OptionTable) {
  struct Case {
    Words args;
    std::string error;  // empty: read
    bool quiet;
    std::string dir;
    int32_t step;
    Words operands, given;
  } cases[] = {
      {{}, "", false, "", 0, {}, {}},
      {{"--dir", "a", "--step", "5", "x"}, "", false, "a", 5, {"x"}, {"--dir", "--step"}},
      {{"--dir=a=b", "--step=7"}, "", false, "a=b", 7, {}, {"--dir", "--step"}},
      {{"-q", "-d", "s", "--dir="}, "", true, "", 0, {}, {"--quiet", "--dir", "--dir"}},
      {{"-", "--", "--quiet", "-d"}, "", false, "", 0, {"-", "--quiet", "-d"}, {}},
      {{"--dir", "--quiet"}, "", false, "--quiet", 0, {}, {"--dir"}},  // a value may look like an option
      {{"--quiet", "--join", "o", "--step", "x"}, "", true, "", 0, {"o", "--step", "x"}, {"--quiet", "--join"}},
      {{"--bogus"}, "unknown option --bogus", false, "", 0, {}, {}},
      {{"--bogus=1"}, "unknown option --bogus", false, "", 0, {}, {}},
      {{"-d=x"}, "unknown option -d=x", false, "", 0, {}, {}},  // single-dash names take no "="
      {{"--quiet=yes"}, "--quiet takes no value", false, "", 0, {}, {}},
      {{"x", "--dir"}, "--dir needs a value: a folder", false, "", 0, {}, {}},
      {{"--step", "0"}, "bad step 0 (1 to 100)", false, "", 0, {}, {}},
      {{"--step=5x"}, "bad step 5x (1 to 100)", false, "", 0, {}, {}},
      {{"--step", ""}, "bad step  (1 to 100)", false, "", 0, {}, {}},
  };
  for (const Case& c : cases) {
    Sample sample;
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(sample.Parse(c.args), c.error.empty()) << shown;
    EXPECT_EQ(sample.error, c.error) << shown;
    if (!c.error.empty()) continue;
    EXPECT_EQ(sample.quiet, c.quiet) << shown;
    EXPECT_EQ(sample.dir, c.dir) << shown;
    EXPECT_EQ(sample.step, c.step) << shown;
    EXPECT_EQ(sample.parsed.operands, c.operands) << shown;
    EXPECT_EQ(sample.parsed.given, c.given) << shown;
  }
}

TEST(FrontEnd, NumbersAreWholeWords) {
  int32_t whole = -1;
  double real = -1;
  for (const char* bad : {"", " 1", "1 ", "+1", "1.5", "0x10", "2147483648", "one"})
    EXPECT_FALSE(frontend::ReadNumber(bad, &whole)) << bad;
  EXPECT_EQ(whole, -1);  // untouched by a refusal
  EXPECT_TRUE(frontend::ReadNumber("-2147483648", &whole));
  EXPECT_EQ(whole, INT32_MIN);
  for (const char* bad : {"", "inf", "nan", "1e999", "1,5"}) EXPECT_FALSE(frontend::ReadNumber(bad, &real)) << bad;
  EXPECT_TRUE(frontend::ReadNumber("2.5e-1", &real));
  EXPECT_EQ(real, 0.25);
}

// Read answers --help and --version wherever they stand (before "--"), and refuses in one line.
TEST(FrontEnd, HelpVersionAndRefusal) {
  const frontend::Program program = {"demo-x", "usage: demo-x [--quiet]\n"};
  struct Case {
    Words args;
    std::optional<int> status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, "usage: demo-x [--quiet]\n", ""},
      {{"--bogus", "-h"}, 0, "usage: demo-x [--quiet]\n", ""},
      {{"a", "--version", "--help"}, 0, std::string("demo-x ") + DEMO_VERSION + "\n", ""},
      {{"--bogus"}, 2, "", "demo-x: unknown option --bogus (see --help)\n"},
      {{"--", "--help"}, std::nullopt, "", ""},  // an operand named --help
      {{"--quiet"}, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    bool quiet = false;
    frontend::Parsed parsed;
    const std::optional<int> status =
        frontend::Read(program, c.args, out, err, [&](const Words& args, std::string* error) {
          return frontend::Parse({frontend::Flag({"--quiet"}, &quiet)}, args, &parsed, error);
        });
    EXPECT_EQ(status, c.status) << c.args[0];
    EXPECT_EQ(out.str(), c.out) << c.args[0];
    EXPECT_EQ(err.str(), c.err) << c.args[0];
  }
  std::ostringstream err;
  EXPECT_EQ(frontend::Refuse(program, "a video needs an even width", err), 2);
  EXPECT_EQ(err.str(), "demo-x: a video needs an even width\n");
}

struct Outcome {
  int status;
  std::string out, err;
};

// Runs a built program with the arguments from a fresh folder (so none finds a show to play).
Outcome RunProgram(const std::string& program, const std::string& arguments) {
  const std::string dir = testsupport::FreshDir();
  const std::string command = "cd " + dir + " && " + DEMO_BIN_DIR + "/" + program + " " + arguments + " >" + dir +
                              "/out.txt 2>" + dir + "/err.txt </dev/null";
  const int status = std::system(command.c_str());
  auto text = [](const std::string& path) {
    const auto bytes = testsupport::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(dir + "/out.txt"), text(dir + "/err.txt")};
}

TEST(Programs, AnswerHelpAndVersionAndRefuseBadArgumentsInOneLine) {
  struct Case {
    const char* program;
    const char* badValue;  // arguments with a bad value
    const char* said;      // what the refusal of the bad value says
  } cases[] = {
      {"demo", "--start 2s", "demo: bad time 2s after --start (hundredths of a second, 0 or more) (see --help)\n"},
      {"demo-render", "--at 1 --out f.png --fps=0", "demo-render: bad frame rate 0 (1 to 1000) (see --help)\n"},
      {"demo-soak", "--step 0", "demo-soak: bad --step 0 (see --help)\n"},
      {"demo-pack", "create a.pak --method zip f",
       "demo-pack: unknown method \"zip\": use stored, lzss or lzari (see --help)\n"},
      {"demo-scene", "m.gltf -o out --camera side", "demo-scene: --camera takes the word frame (see --help)\n"},
  };
  for (const Case& c : cases) {
    const std::string name = c.program;
    Outcome run = RunProgram(name, "--help");
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out.rfind("usage: " + name + " ", 0), 0u) << name << ": " << run.out;
    EXPECT_EQ(run.err, "") << name;
    run = RunProgram(name, "--version");
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out, name + " " + DEMO_VERSION + "\n");
    run = RunProgram(name, "--bogus");
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_EQ(run.err, name + ": unknown option --bogus (see --help)\n");
    EXPECT_EQ(run.out, "") << name;
    run = RunProgram(name, c.badValue);
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_EQ(run.err, c.said);
  }
}

}  // namespace
