// Command line of demo-render, read through the programs' front end into a render request, with
// every check that does not need the show: times, rates, extensions, patterns, combinations.
// Depends on: apps/front_end, tools/capture (the request, frame patterns, containers, presets).
#pragma once
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"
#include "tools/capture/render_request.h"

// Parses the arguments (without the program name) and checks everything that does not need the
// show: times, rates, extensions, patterns. Returns false with a reason in error.
bool ParseRenderOptions(const std::vector<std::string>& args, capture::RenderRequest* options, std::string* error);

extern const frontend::Program kRenderProgram;
