// demo-pack: the packer's command line (see pack.h).
#include <iostream>

#include "apps/pack/pack.h"
#include "apps/program_info.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (AnswerHelpOrVersion(args, "demo-pack", pack::kUsage)) return 0;
  return pack::Run(args, std::cout, std::cerr);
}
