// The allocator's set-up for the programs: the one place where the process's heap is tuned, so
// that a frame's temporary allocations (made inside the GL driver) reuse memory the heap already
// holds instead of returning pages to the kernel and faulting them in again.
// Depends on: glibc's mallopt, Linux's madvise (no-ops elsewhere).
#pragma once
#include <cstddef>

namespace os {

// Call first thing in main, before anything allocates much. Freed memory at the top of the heap is
// kept up to 256 MiB and blocks below 32 MiB come from the heap, not from their own mappings, so
// neither a frame's churn nor a load's big buffers hand pages back to the kernel each time.
void ConfigureHeap();

// Blocks of 32 MiB and more still get mappings of their own, fresh from the kernel, whose pages
// fault in one 4 KiB page at a time as they are first written. Called on such a block before it is
// filled, this asks for 2 MiB pages where the system offers them on request, so a whole-file
// buffer of 34 MiB takes 17 faults instead of 8,700. Blocks below `from` bytes are left alone;
// callers whose blocks come fresh from the kernel at smaller sizes too (whole archive entries) ask
// from a lower size.
inline constexpr size_t kLargeBlock = size_t(32) << 20;
void PrepareLargeBlock(void* data, size_t size, size_t from = kLargeBlock);

}  // namespace os
