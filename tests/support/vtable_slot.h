// The published slot of a virtual member function, for checking that exported-style classes keep
// their virtual operations in order. Under the Itanium C++ ABI a pointer to a virtual member holds
// 1 + the byte offset into the vtable, and the virtual destructor (slot 0) takes two entries.
#pragma once
#include <gtest/gtest.h>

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
