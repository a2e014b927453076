// The soak run behind demo-soak: plays a show headless again and again, a new host each loop,
// and reports the resident memory after every loop. Fails when a later loop ends with more
// resident memory than the first one did, beyond an allowance for the allocator's own
// bookkeeping and the graphics driver.
// Depends on: host (the whole show), platform/os (messages).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace soak {

struct SoakRequest {
  std::string dir = ".";        // the show folder
  double minutes = 1.0;         // how long to go on starting new loops
  int32_t step = 4;             // hundredths between the frames of a loop
  int64_t slackKiB = 4 * 1024;  // resident memory a later loop may end with beyond the first
};

// Plays the show in request.dir until request.minutes have passed, a line on standard output
// after each loop and a verdict at the end. A folder that cannot be entered goes to refuse, whose
// status is returned; otherwise 0, or 1 when the show does not start or the memory grew.
int Soak(const SoakRequest& request, const std::function<int(const std::string& reason)>& refuse);

}  // namespace soak
