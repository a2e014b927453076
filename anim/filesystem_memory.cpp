// Buffers of whole-entry loads (see filesystem_memory.h).
#include "anim/filesystem_memory.h"

#include <new>

#include "platform/os/heap.h"

namespace archive_memory {
namespace {

// From this size on a buffer asks for huge pages: it spans at least one whole 2 MiB page.
constexpr size_t kLarge = size_t(4) << 20;

}  // namespace

std::unique_ptr<uint8_t[]> NewBuffer(size_t n) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[n]);
  os::PrepareLargeBlock(buffer.get(), n, kLarge);
  return buffer;
}

}  // namespace archive_memory
