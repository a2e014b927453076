// demo-scene: the scene compiler's command line (see tools/scene_compiler/scene_compiler.h).
#include <iostream>

#include "tools/scene_compiler/scene_compiler.h"

int main(int argc, char** argv) {
  return scenec::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
