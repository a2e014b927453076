// Capturing standard error and counting what it said (see stderr_capture.h).
#include "tests/support/stderr_capture.h"

#include <unistd.h>

#include <iostream>

namespace testsupport {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  std::cerr.flush();
  file_ = std::tmpfile();
  saved_ = dup(STDERR_FILENO);
  if (!file_ || saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
    ADD_FAILURE() << "standard error cannot be captured";
    Restore();
  }
}

StderrCapture::~StderrCapture() {
  Restore();
  if (file_) std::fclose(file_);
}

void StderrCapture::Restore() {
  std::fflush(stderr);
  std::cerr.flush();
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
}

std::string StderrCapture::Take() {
  Restore();
  std::string text;
  if (!file_) return text;
  std::rewind(file_);
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
  std::fclose(file_);
  file_ = nullptr;
  return text;
}

::testing::AssertionResult SaidOnce(const std::string& said, const std::string& text) {
  size_t count = 0;
  for (size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + text.size())) ++count;
  if (count == 1) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << text << "\" said " << count << " times in:\n" << said;
}

}  // namespace testsupport
