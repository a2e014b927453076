// Command line of demo-soak: the show folder, how long to play it, the step between frames and
// the memory growth allowed, read through the programs' front end into a soak request.
// Depends on: apps/front_end, tools/soak.
#pragma once
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"
#include "tools/soak/soak.h"

// Parses the arguments (without the program name). Returns false with a reason in error.
bool ParseSoakOptions(const std::vector<std::string>& args, soak::SoakRequest* options, std::string* error);

extern const frontend::Program kSoakProgram;
