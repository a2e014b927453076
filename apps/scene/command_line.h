// Command line of demo-scene: the model, the show's folder and how to convert, read through the
// programs' front end and carried out by the scene compiler (tools/scene_compiler).
// Depends on: apps/front_end, tools/scene_compiler.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"

extern const frontend::Program kSceneProgram;

// The whole program on args (without the program name): the summary and --help on out, notes
// and refusals on err. Returns the exit status: 0, 1 when nothing could be written, 2 for bad
// arguments.
int SceneMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
