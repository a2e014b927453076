// When the show's timed elements load their files. Normally an element loads while the script is
// read when its load time is 0, else during the show; a show started later than 0 (a seek, a
// reload, --start) also loads at once every element whose load time has passed and that has not
// ended; the author's check loads everything at once, so every file the script names is read.
// While the author is at work (debug mode, offline rendering, the check) a file the show cannot
// do without is the author's problem like any other: said, and the element draws nothing.
// Depends on nothing but the standard library.
#pragma once
#include <cstdint>

namespace script {

struct LoadPolicy {
  int32_t startTime = 0;    // DemoTime the show starts at
  bool everything = false;  // the author's check: every element loads while the script is read
  bool authoring = false;   // debug mode or offline: a missing scene description does not end the show
};

// Sets the policy for the readings that follow (the host sets it before start-up).
void SetLoadPolicy(const LoadPolicy& policy);
const LoadPolicy& CurrentLoadPolicy();

// Whether an element with these times loads while the script is read.
bool LoadsWhileReading(int32_t loadTime, int32_t endTime);

}  // namespace script
