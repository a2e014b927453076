// --help and --version of every program (see program_info.h).
#include "apps/program_info.h"

#include <cstdio>

#ifndef DEMO_VERSION
#define DEMO_VERSION "unknown"
#endif

bool AnswerHelpOrVersion(const std::vector<std::string>& args, const char* program, const char* usage) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::printf("%s", usage);
      return true;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", program, DEMO_VERSION);
      return true;
    }
  }
  return false;
}
