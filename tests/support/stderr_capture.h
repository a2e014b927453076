// What the code under test says on standard error: a capture of file descriptor 2 for the life of
// a scope, and the check that a message was said exactly once (a full table is reported once, not
// once per dropped entry).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace testsupport {

// Points descriptor 2 at a scratch file from construction until Take() or destruction, which put
// the original back. A failed assertion between the two cannot leave standard error captured.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Stops capturing and returns everything written to standard error since construction; empty
  // when called again.
  std::string Take();

 private:
  void Restore();

  FILE* file_ = nullptr;  // the scratch file receiving descriptor 2
  int saved_ = -1;        // the original descriptor 2
};

// Success when text occurs exactly once in said; otherwise says how often it occurred and what
// was said.
::testing::AssertionResult SaidOnce(const std::string& said, const std::string& text);

}  // namespace testsupport
