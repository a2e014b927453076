// The allocator's set-up for the programs: the one place where the process's heap is tuned, so
// that a frame's temporary allocations (made inside the GL driver) reuse memory the heap already
// holds instead of returning pages to the kernel and faulting them in again.
// Depends on: glibc's mallopt (a no-op elsewhere).
#pragma once

namespace os {

// Call first thing in main, before anything allocates much. Freed memory at the top of the heap is
// kept up to 256 MiB and blocks below 32 MiB come from the heap, not from their own mappings, so
// neither a frame's churn nor a load's big buffers hand pages back to the kernel each time.
void ConfigureHeap();

}  // namespace os
