// Frame file name patterns (see frame_pattern.h).
#include "tools/capture/frame_pattern.h"

#include <cstdio>

namespace capture {

namespace {

// One field at pattern[at] (just after '%'): "%", or [0][width]d with a width of at most two
// digits. Returns the field's length, 0 when it is not one.
size_t FieldLength(const std::string& pattern, size_t at, bool* zero, int* width) {
  *zero = false;
  *width = 0;
  if (at < pattern.size() && pattern[at] == '%') return 1;
  size_t i = at;
  if (i < pattern.size() && pattern[i] == '0') *zero = true, ++i;
  const size_t digits = i;
  while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9' && i - digits < 2)
    *width = *width * 10 + (pattern[i++] - '0');
  return i < pattern.size() && pattern[i] == 'd' ? i + 1 - at : 0;
}

}  // namespace

bool FramePattern::Parse(const std::string& pattern, std::string* error) {
  pattern_ = pattern;
  numbered_ = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    bool zero;
    int width;
    const size_t length = FieldLength(pattern, i + 1, &zero, &width);
    if (length == 0) {
      *error = "output pattern " + pattern + ": a % must be followed by d, a width and d (%05d) or %";
      return false;
    }
    if (pattern[i + 1] != '%') numbered_ = true;
    i += length;
  }
  return true;
}

std::string FramePattern::Expand(int64_t number) const {
  std::string name;
  for (size_t i = 0; i < pattern_.size(); ++i) {
    bool zero;
    int width;
    const size_t length = pattern_[i] == '%' ? FieldLength(pattern_, i + 1, &zero, &width) : 0;
    if (length == 0) {
      name += pattern_[i];
      continue;
    }
    if (pattern_[i + 1] == '%') {
      name += '%';
    } else {
      char digits[32];
      std::snprintf(digits, sizeof digits, zero ? "%0*lld" : "%*lld", width, static_cast<long long>(number));
      name += digits;
    }
    i += length;
  }
  return name;
}

}  // namespace capture
