// Command line of demo (see command_line.h).
#include "apps/demo/command_line.h"

const frontend::Program kDemoProgram = {
    "demo",
    "usage: demo [--start T] [--watch] [DIR]\n"
    "                                  play the show of DIR/demo.ini (default: the current folder)\n"
    "       demo --check [DIR]         read the script and every file it names without a window,\n"
    "                                  say every problem found; exit status 1 when there is one\n"
    "       demo --timeline[=FILE.svg] [DIR]\n"
    "                                  list the show's elements (kind, file, script line, load,\n"
    "                                  start, end) by time on stdout, or draw them into FILE.svg\n"
    "       demo --help | --version\n"
    "T is a DemoTime in hundredths of a second: the show starts there.\n"
    "--watch reloads the show at the current time when a file it read changes on disk; a script in\n"
    "debug mode does so without it.\n"
    "Keys: Escape ends the show, F4 saves a screenshot. In debug mode also: Space pauses and goes\n"
    "on, Left/Right seek 1 s (with Shift 10 s), Home starts again, F5 reloads the script and its\n"
    "files at the current time.\n"};

bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions* options, std::string* error) {
  const std::vector<frontend::Option> table = {
      frontend::Flag({"--check"}, &options->check),
      frontend::Flag({"--watch"}, &options->watch),
      {{"--timeline"}, "an SVG file to draw",
       [&](const std::string& value, std::string*) {
         options->timeline = true;
         options->timelineSvg = value;
         return true;
       },
       false, true},
      {{"--start"}, "a time in hundredths of a second",
       [&](const std::string& value, std::string* why) {
         if (frontend::ReadNumber(value, &options->startTime) && options->startTime >= 0) return true;
         *why = "bad time " + value + " after --start (hundredths of a second, 0 or more)";
         return false;
       }},
  };
  frontend::Parsed parsed;
  if (!frontend::Parse(table, args, &parsed, error)) return false;
  if (parsed.operands.size() > 1) {
    *error = "more than one show folder: " + parsed.operands[0] + " and " + parsed.operands[1];
    return false;
  }
  if (!parsed.operands.empty()) options->dir = parsed.operands[0];
  if (options->check && options->startTime != 0) {
    *error = "--check reads the whole show; --start does not go with it";
    return false;
  }
  if (options->timeline && (options->check || options->watch || options->startTime != 0)) {
    *error = "--timeline lists the show without playing it; it goes with no other option";
    return false;
  }
  if (options->check && options->watch) {
    *error = "--check reads the show once; --watch does not go with it";
    return false;
  }
  return true;
}
