// The event table of an animation ("anim.evt"), read from memory, with its text form written.
#include <cstddef>
#include <cstdint>
#include <span>

#include "anim/event.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CEventEVT table("", "", nullptr);  // no archive: an empty table to read into
  table.ParseTable(std::span<const uint8_t>(data, size));
  for (int n = -1; n <= table.iGetEventCount(); ++n) table.GetEventFrameCount(n);
  (void)table.FormatText();
  return 0;
}
