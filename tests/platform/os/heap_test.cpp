// The allocator set-up: after it, memory freed and allocated again (a frame's churn, a big load
// buffer) is reused without faulting fresh pages in from the kernel.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "platform/os/heap.h"
#include "tests/support/test_support.h"

namespace {

// The address sanitizer brings an allocator of its own, which the set-up does not reach.
constexpr bool kOwnAllocator = testsupport::kAddressSanitizer;

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Page faults taken by `rounds` rounds of allocating, touching and freeing `bytes`.
long FaultsOfChurn(size_t bytes, int rounds) {
  const long before = MinorFaults();
  for (int i = 0; i < rounds; ++i) {
    void* volatile p = std::malloc(bytes);
    std::memset(p, i, bytes);
    std::free(p);
  }
  return MinorFaults() - before;
}

TEST(Heap, FreedMemoryIsReusedWithoutFaults) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator is not the C library's";
  os::ConfigureHeap();
  for (size_t bytes : {size_t{1} << 20, size_t{24} << 20}) {  // above glibc's default thresholds
    FaultsOfChurn(bytes, 1);                                   // the first round may grow the heap
    const long pages = static_cast<long>(bytes / 4096);
    // Without the set-up each round maps and faults in every page again (pages * 20 faults).
    EXPECT_LT(FaultsOfChurn(bytes, 20), pages) << bytes;
  }
}

}  // namespace
