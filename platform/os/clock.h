// The system tick: milliseconds since an arbitrary start, as an unsigned 32-bit count that wraps;
// and the CPU time the whole process has used, every thread counted (the rasterizer's included).
// Depends on: the monotonic clock and the process CPU clock.
#pragma once
#include <cstdint>

namespace os {

uint32_t TickCount();

// CPU seconds used by every thread of the process since it started. Work, unlike wall time, does
// not grow when other programs take the machine's cores.
double ProcessCpuSeconds();

}  // namespace os
