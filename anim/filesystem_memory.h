// Memory of whole-entry loads: the buffers an entry is decoded into and its stored bytes are read
// into, not zero-filled first. Large buffers ask for huge pages, so a multi-megabyte entry faults
// its memory in 2 MiB at a time instead of 4 KiB.
// Depends on: platform/os (the large-block advice).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace archive_memory {

// An uninitialised buffer of n bytes, or null when there is no memory for it.
std::unique_ptr<uint8_t[]> NewBuffer(size_t n);

}  // namespace archive_memory
