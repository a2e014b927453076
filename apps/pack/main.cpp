// demo-pack: the packer's command line (see pack.h).
#include <iostream>

#include "apps/pack/pack.h"

int main(int argc, char** argv) {
  return pack::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
