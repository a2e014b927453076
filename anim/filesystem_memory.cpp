// Buffers of whole-entry loads (see filesystem_memory.h).
#include "anim/filesystem_memory.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace archive_memory {
namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// From this size on a buffer asks for huge pages: it spans at least one whole huge page.
constexpr size_t kLarge = 2 * kHugePage;

// Asks for huge pages for the whole huge pages inside the block (the advice applies to pages).
void AdviseHugePages(void* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!data || size < kLarge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

std::unique_ptr<uint8_t[]> NewBuffer(size_t n) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[n]);
  AdviseHugePages(buffer.get(), n);
  return buffer;
}

}  // namespace archive_memory
