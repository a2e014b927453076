// Small helpers shared by the tests: reading and writing scratch files, locating checked-in test data.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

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

}  // namespace testsupport
