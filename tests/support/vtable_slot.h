// The published slot of a virtual member function, and the check that exported-style classes keep
// their virtual operations in order. Under the Itanium C++ ABI a pointer to a virtual member holds
// 1 + the byte offset into the vtable, and the virtual destructor (slot 0) takes two entries.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

template <class F>
long VirtualSlot(F f) {
  static_assert(sizeof(F) == 2 * sizeof(void*));
  uintptr_t word;
  std::memcpy(&word, &f, sizeof word);
  EXPECT_EQ(word & 1, 1u) << "not a virtual function";
  return static_cast<long>((word - 1) / sizeof(void*)) - 1;
}

// Checks that the slots, listed in their published order, are 1, 2, 3, ... (slot 0 is the
// destructor); a failure names the class and the slot out of place.
template <size_t N>
void ExpectSlotOrder(const long (&slots)[N], const char* what = "") {
  for (size_t i = 0; i < N; ++i)
    EXPECT_EQ(slots[i], static_cast<long>(i) + 1) << what << " slot " << i + 1;
}
