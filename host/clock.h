// The tick source of the demo clock: the system tick for the show, a tick that a caller sets for
// offline rendering and tests. Ticks are milliseconds in unsigned 32-bit arithmetic.
// Depends on: platform/os (tick counter).
#pragma once
#include <cstdint>

#include "platform/os/clock.h"

class DemoClockSource {
 public:
  virtual ~DemoClockSource() = default;
  virtual uint32_t Tick() = 0;
};

// The system tick.
class SystemClockSource final : public DemoClockSource {
 public:
  uint32_t Tick() override { return os::TickCount(); }
};

// A tick set by its owner. SetDemoTime places the tick so that a show whose first frame was
// rendered at this clock's start sees exactly that DemoTime (hundredths of a second).
class ManualClockSource final : public DemoClockSource {
 public:
  // The start is a non-zero tick: the frame treats a start tick of 0 as "not taken yet".
  static constexpr uint32_t kStart = 1000;

  uint32_t Tick() override { return tick_; }
  void SetTick(uint32_t tick) { tick_ = tick; }
  void SetDemoTime(int32_t demoTime) { tick_ = kStart + static_cast<uint32_t>(demoTime) * 10u; }

 private:
  uint32_t tick_ = kStart;
};
