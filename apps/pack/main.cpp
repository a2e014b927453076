// demo-pack: creates, lists and extracts packed archives and builds animation archives.
#include <iostream>

#include "apps/pack/command_line.h"

int main(int argc, char** argv) { return PackMain(frontend::Arguments(argc, argv), std::cout, std::cerr); }
