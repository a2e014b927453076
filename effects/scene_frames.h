// The mapping from a scene slot's time to the frames of its engine scene: the play rate, looping
// or clamping at the end, and the extra trail passes. Frames are whole numbers.
// Depends on nothing but the standard library.
#pragma once
#include <cmath>
#include <cstdint>

// Fastest play rate a description may give; larger rates, infinity included, are held here.
constexpr float kMaxPlayRate = 1.0e6f;

struct SceneFramePlan {
  float playRate = 1.0f;      // scene frames per hundredth of a second; 0 to kMaxPlayRate
  uint32_t loopLength = 1;    // the scene's frame count plus one; never 0
  bool loop = false;          // wrap at loopLength, or hold the last frame
  bool blur = false;          // trail passes on
  int32_t blurCount = 0;      // number of trail passes (0 or less: none)
  int32_t blurStep = 0;       // frame offset between passes; never negative
};

// Scene frame n for a slot time: time x play rate, truncated toward zero, held inside 32 bits.
inline uint32_t SceneFrameNumber(int32_t sceneTime, float playRate) {
  double n = std::trunc(static_cast<double>(sceneTime) * static_cast<double>(playRate));
  if (!(n >= 0.0)) n = 0.0;  // NaN (from a rate that is not a number) counts as frame 0
  if (n > 2147483647.0) n = 2147483647.0;
  return static_cast<uint32_t>(n);
}

// Calls draw(frame) for every pass of one frame, in order: the main frame, then the trail passes
// (the first of which repeats the main frame). Without looping a time past the last frame draws
// the last frame once.
template <class Draw>
void ForEachSceneFrame(const SceneFramePlan& plan, int32_t sceneTime, Draw&& draw) {
  const uint32_t n = SceneFrameNumber(sceneTime, plan.playRate);
  const uint32_t length = plan.loopLength ? plan.loopLength : 1;
  if (plan.loop) {
    draw(n % length);
  } else {
    if (n > length) {
      draw(length);
      return;
    }
    draw(n);
  }
  if (!plan.blur) return;
  for (int32_t i = 0; i < plan.blurCount; ++i)
    draw(static_cast<uint32_t>(n + static_cast<uint32_t>(i) * static_cast<uint32_t>(plan.blurStep)) % length);
}
