// The allocator's set-up (see heap.h).
#include "platform/os/heap.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace os {

void ConfigureHeap() {
#if defined(__GLIBC__)
  // Setting these also stops glibc from moving the thresholds by itself, which made the cost of a
  // frame depend on what the heap had seen before.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);  // keep up to 256 MiB of free memory at the top of the heap
  mallopt(M_TOP_PAD, 16 << 20);          // grow the heap 16 MiB at a time
  mallopt(M_MMAP_THRESHOLD, 32 << 20);   // blocks below 32 MiB (the most glibc allows) come from the heap
#endif
}

}  // namespace os
