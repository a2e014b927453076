// Small helpers shared by the tests: reading and writing scratch files, locating checked-in test data,
// measuring a piece of work's peak memory.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Whether the tests are built with the address sanitizer, which brings an allocator of its own
// (with its quarantine and shadow memory): measures of memory and of the allocator's set-up do not
// hold there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Path of a file under tests/data of the source tree.
std::string DataPath(const std::string& relative);

// Whole file as bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path);

// Writes bytes (or text) to a file, creating parent folders. Returns false on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);

// A fresh empty folder below the test's working directory, named after the running test.
std::string FreshDir();

// Polls condition until it holds and returns true, or returns false once the deadline has passed.
// For tests that wait on something another thread or process does: the deadline is generous, so
// a busy machine only makes the wait longer, never the test fail.
bool WaitUntil(const std::function<bool()>& condition, double deadlineSeconds = 60.0);

// Runs work and returns how far the process's resident memory rose above where it stood before, at
// its highest during work: the kernel's high-water mark, reset first. Bytes; 0 where the system
// keeps no such mark. Measures what a load really holds at once, the GL driver's memory included.
uint64_t PeakResidentGrowth(const std::function<void()>& work);

}  // namespace testsupport
