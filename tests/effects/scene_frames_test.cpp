// The frame mapping of scene slots: play rate, looping, holding the last frame, trail passes.
#include <gtest/gtest.h>

#include <vector>

#include "effects/scene_frames.h"

namespace {

std::vector<uint32_t> Frames(const SceneFramePlan& plan, int32_t sceneTime) {
  std::vector<uint32_t> frames;
  ForEachSceneFrame(plan, sceneTime, [&](uint32_t f) { frames.push_back(f); });
  return frames;
}

SceneFramePlan Plan(float rate, uint32_t length, bool loop, bool blur = false, int32_t count = 0, int32_t step = 0) {
  SceneFramePlan plan;
  plan.playRate = rate;
  plan.loopLength = length;
  plan.loop = loop;
  plan.blur = blur;
  plan.blurCount = count;
  plan.blurStep = step;
  return plan;
}

TEST(SceneFrames, MappingTable) {
  struct Case {
    SceneFramePlan plan;
    int32_t time;
    std::vector<uint32_t> frames;
  } cases[] = {
      // Loop with trails: main pass, then passes at n, n + step, n + 2 step.
      {Plan(1.0f, 100, true, true, 3, 5), 250, {50, 50, 55, 60}},
      // Without looping past the end: one pass at the last frame, no trails.
      {Plan(1.0f, 100, false, true, 3, 5), 250, {100}},
      {Plan(0.5f, 100, true), 199, {99}},
      {Plan(0.5f, 100, true), 200, {0}},
      {Plan(2.0f, 100, false), 50, {100}},
      {Plan(2.0f, 100, false, true, 2, 1), 51, {100}},
      {Plan(2.0f, 100, false), 30, {60}},
      // Exactly at the end: the last frame, and the trails wrap.
      {Plan(1.0f, 100, false, true, 2, 5), 100, {100, 0, 5}},
      // No passes for a count of 0 or less.
      {Plan(1.0f, 100, true, true, 0, 5), 10, {10}},
      {Plan(1.0f, 100, true, true, -3, 5), 10, {10}},
      // Trails near the end wrap around.
      {Plan(1.0f, 100, true, true, 2, 60), 70, {70, 70, 30}},
      // A rate of 0 (what a negative rate becomes) holds the first frame.
      {Plan(0.0f, 100, true), 5000, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(Frames(c.plan, c.time), c.frames);
  }
}

TEST(SceneFrames, FrameNumberStaysInsideThirtyTwoBits) {
  EXPECT_EQ(SceneFrameNumber(199, 0.5f), 99u);
  EXPECT_EQ(SceneFrameNumber(2000000000, 1000.0f), 2147483647u);
  EXPECT_EQ(SceneFrameNumber(100, -1.0f), 0u);
}

}  // namespace
