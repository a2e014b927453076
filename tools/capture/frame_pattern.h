// Names of frame files: a printf-style pattern whose number fields (%d, %5d, %05d) take the frame's
// number and where %% stands for a percent sign. Nothing else may follow a percent sign, so a
// name from the command line can never read arguments that are not there.
// Depends on nothing but the standard library.
#pragma once
#include <cstdint>
#include <string>

namespace capture {

class FramePattern {
 public:
  // Parses a pattern. False with a reason in error for a percent sign not followed by a number
  // field or another percent sign.
  bool Parse(const std::string& pattern, std::string* error);
  // True when the pattern has at least one number field (so frames get distinct names).
  bool Numbered() const { return numbered_; }
  // The file name of a frame number.
  std::string Expand(int64_t number) const;

 private:
  std::string pattern_;
  bool numbered_ = false;
};

}  // namespace capture
