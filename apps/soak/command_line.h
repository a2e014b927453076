// Command line of demo-soak: the show folder, how long to play it, the step between frames and
// the memory growth allowed, read through the programs' front end.
// Depends on: apps/front_end.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"

struct SoakOptions {
  std::string dir = ".";        // the show folder
  double minutes = 1.0;         // how long to go on starting new loops
  int32_t step = 4;             // hundredths between the frames of a loop
  int64_t slackKiB = 4 * 1024;  // resident memory a later loop may end with beyond the first
};

// Parses the arguments (without the program name). Returns false with a reason in error.
bool ParseSoakOptions(const std::vector<std::string>& args, SoakOptions* options, std::string* error);

extern const frontend::Program kSoakProgram;
