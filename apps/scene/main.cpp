// demo-scene: the scene compiler's command line (see tools/scene_compiler/scene_compiler.h).
#include <algorithm>
#include <iostream>

#include "apps/program_info.h"
#include "tools/scene_compiler/scene_compiler.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // --help is the compiler's own long text; --version is said the way every program says it.
  if (std::find(args.begin(), args.end(), "--version") != args.end())
    return AnswerHelpOrVersion({"--version"}, "demo-scene", ""), 0;
  return scenec::Run(args, std::cout, std::cerr);
}
