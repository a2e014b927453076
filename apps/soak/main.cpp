// demo-soak: plays a show headless again and again, a new host each loop, and fails (status 1)
// when a later loop ends with more resident memory than the first one did.
#include "apps/soak/command_line.h"

int main(int argc, char** argv) {
  soak::SoakRequest request;
  if (std::optional<int> status = frontend::Read(kSoakProgram, argc, argv, ParseSoakOptions, &request)) return *status;
  return soak::Soak(request, [](const std::string& reason) { return frontend::Refuse(kSoakProgram, reason, std::cerr); });
}
