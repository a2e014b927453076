// The capture time rule: frame i of a capture at N frames per second starting at DemoTime `from`
// is drawn at DemoTime from + round(i * 100 / N), so every frame rate keeps in step with the
// music however long the capture runs (the error never exceeds half a hundredth).
// Depends on nothing but the standard library.
#pragma once
#include <cstdint>

namespace capture {

// DemoTime of frame `index` (hundredths of a second); halves round up.
int32_t FrameTime(int32_t from, int fps, int64_t index);

// Number of frames of a capture from `from` up to (not including) `to`: every frame whose
// exact instant from + index / fps seconds lies before `to`. 0 when to <= from.
int64_t FrameCount(int32_t from, int32_t to, int fps);

// The frames of part `part` (0-based) of `parts` of a capture of `count` frames: indices first up
// to (not including) end. The parts are contiguous and together hold every frame once; their
// sizes differ by at most one.
struct PartFrames {
  int64_t first = 0, end = 0;
};
PartFrames FramesOfPart(int64_t count, int part, int parts);

}  // namespace capture
