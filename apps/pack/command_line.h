// Command line of demo-pack: a command (create, list, extract, anim), its operands and the storage
// method, read through the programs' front end and carried out by the packer (tools/pack).
// Depends on: apps/front_end, tools/pack.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "apps/front_end/front_end.h"

extern const frontend::Program kPackProgram;

// The whole program on args (without the program name): listings and --help on out, messages on
// err. Returns the exit status: 0, 1 for a file that cannot be read, written or is not in its
// format, 2 for bad arguments.
int PackMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
