// The allocator's set-up (see heap.h).
#include "platform/os/heap.h"

#include <cstddef>  // defines __GLIBC__ on glibc systems

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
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

void PrepareLargeBlock(void* data, size_t size, size_t from) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHugePage = size_t(2) << 20;
  if (!data || size < from || size < kHugePage) return;
  // Only the whole huge pages inside the block: the advice applies to pages, not bytes.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
  (void)from;
#endif
}

}  // namespace os
