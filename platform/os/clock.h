// The system tick: milliseconds since an arbitrary start, as an unsigned 32-bit count that wraps.
// Depends on: SDL2 (or the monotonic clock).
#pragma once
#include <cstdint>

namespace os {

uint32_t TickCount();

}  // namespace os
