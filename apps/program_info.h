// What every program says about itself: --help prints its usage and --version its name and
// version, both on standard output with exit status 0.
// Depends on nothing but the standard library.
#pragma once
#include <string>
#include <vector>

// When the arguments ask for --help or --version (anywhere), prints the answer and returns true.
bool AnswerHelpOrVersion(const std::vector<std::string>& args, const char* program, const char* usage);
