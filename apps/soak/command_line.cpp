// Command line of demo-soak (see command_line.h).
#include "apps/soak/command_line.h"

const frontend::Program kSoakProgram = {
    "demo-soak",
    "usage: demo-soak [--dir DIR] [--minutes M] [--step S] [--slack-kib K]\n"
    "Plays the show in DIR (default: the current folder) headless again and again for M minutes\n"
    "(default 1), every S hundredths (default 4), and fails when the resident memory after a later\n"
    "loop passes that after the first by more than K KiB (default 4096).\n"};

bool ParseSoakOptions(const std::vector<std::string>& args, soak::SoakRequest* options, std::string* error) {
  const std::vector<frontend::Option> table = {
      frontend::Text({"--dir"}, "a show folder", &options->dir),
      frontend::Number({"--minutes"}, "minutes", &options->minutes, 0.0, 1e6, "bad --minutes"),
      frontend::Number({"--step"}, "hundredths between frames", &options->step, 1, INT32_MAX, "bad --step"),
      frontend::Number({"--slack-kib"}, "KiB", &options->slackKiB, int64_t{0}, INT64_MAX / 1024, "bad --slack-kib"),
  };
  frontend::Parsed parsed;
  if (!frontend::Parse(table, args, &parsed, error)) return false;
  if (!parsed.operands.empty()) {
    *error = "unknown argument " + parsed.operands[0] + " (the show folder is given with --dir)";
    return false;
  }
  return true;
}
