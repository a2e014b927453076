// Command line of demo (see demo_options.h).
#include "apps/demo_options.h"

#include <charconv>

const char kDemoUsage[] =
    "usage: demo [--start T] [DIR]     play the show of DIR/demo.ini (default: the current folder)\n"
    "       demo --check [DIR]         read the script and every file it names without a window,\n"
    "                                  say every problem found; exit status 1 when there is one\n"
    "       demo --help | --version\n"
    "T is a DemoTime in hundredths of a second: the show starts there.\n"
    "Keys: Escape ends the show, F4 saves a screenshot. In debug mode also: Space pauses and goes\n"
    "on, Left/Right seek 1 s (with Shift 10 s), Home starts again, F5 reloads the script and its\n"
    "files at the current time.\n";

bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--check") {
      options->check = true;
    } else if (arg == "--start") {
      if (i + 1 >= args.size()) {
        *error = "missing time after --start";
        return false;
      }
      const std::string& value = args[++i];
      const char* end = value.data() + value.size();
      auto [ptr, ec] = std::from_chars(value.data(), end, options->startTime);
      if (value.empty() || ec != std::errc() || ptr != end || options->startTime < 0) {
        *error = "bad time " + value + " after --start (hundredths of a second, 0 or more)";
        return false;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      *error = "unknown option " + arg;
      return false;
    } else if (options->dir.empty()) {
      options->dir = arg;
    } else {
      *error = "more than one show folder: " + options->dir + " and " + arg;
      return false;
    }
  }
  if (options->check && options->startTime != 0) {
    *error = "--check reads the whole show; --start does not go with it";
    return false;
  }
  return true;
}
