// The system tick in milliseconds (see clock.h), from the monotonic clock.
#include "platform/os/clock.h"

#include <chrono>

namespace os {

uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace os
