// Command line of demo: the show folder, the author's check, the start time and the reload on save,
// read through the programs' front end.
// Depends on: apps/front_end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"

struct DemoOptions {
  std::string dir;        // the show folder; empty: the current directory
  bool check = false;     // read the script and every file it names, without a window
  int32_t startTime = 0;  // DemoTime the show starts at, hundredths of a second
  bool watch = false;     // reload when a file the show read changes on disk, in any mode
  bool timeline = false;  // list the show's elements by time instead of playing it
  std::string timelineSvg;  // and draw them into this SVG file (empty: the table on stdout)
};

// Parses the arguments (without the program name). Returns false with a reason in error.
bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions* options, std::string* error);

extern const frontend::Program kDemoProgram;
