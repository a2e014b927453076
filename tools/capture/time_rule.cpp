// The capture time rule (see time_rule.h).
#include "tools/capture/time_rule.h"

namespace capture {

int32_t FrameTime(int32_t from, int fps, int64_t index) {
  // round(index * 100 / fps) in integers: (2 * index * 100 + fps) / (2 * fps).
  return static_cast<int32_t>(from + (index * 200 + fps) / (int64_t{2} * fps));
}

int64_t FrameCount(int32_t from, int32_t to, int fps) {
  if (to <= from || fps <= 0) return 0;
  // The smallest count with count * 100 >= (to - from) * fps.
  const int64_t span = (int64_t{to} - from) * fps;
  return (span + 99) / 100;
}

PartFrames FramesOfPart(int64_t count, int part, int parts) {
  return PartFrames{count * part / parts, count * (part + 1) / parts};
}

}  // namespace capture
