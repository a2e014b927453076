// The capture loop (see frame_loop.h).
#include "tools/capture/frame_loop.h"

#include <chrono>

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

bool RenderFrames(Host& host, ManualClockSource& clock, const std::vector<int32_t>& times, UINT width, UINT height,
                  FrameQueue& queue, Progress& progress, CaptureTimings* timings,
                  const volatile std::sig_atomic_t* stop, bool stills) {
  CaptureTimings t;
  const auto start = Clock::now();
  IDirect3DDevice8* device = host.Device.get();
  // The clock's start is the tick of the first frame, so each frame sees exactly its time.
  host.StartTick = ManualClockSource::kStart;
  int inFlight = 0;
  bool ok = true;

  // Takes the oldest read-back into a queue buffer.
  auto takeOne = [&] {
    auto waitStart = Clock::now();
    uint32_t* frame = queue.Acquire();
    t.waiting += Since(waitStart);
    auto readStart = Clock::now();
    const bool read = device->TakeFrameRead(frame, width, height);
    t.readBack += Since(readStart);
    --inFlight;
    if (!read) return false;  // the buffer stays out of the pool: the loop ends here
    queue.Submit(frame);
    ++t.frames;
    progress.Update(t.frames, Since(start));
    return true;
  };

  for (size_t i = 0; i < times.size() && ok && !queue.Failed() && !(stop && *stop); ++i) {
    auto drawStart = Clock::now();
    // The frame before, for the states it leaves (see frame_loop.h); only the frame itself is
    // read back.
    if (times[i] > 0 && (i == 0 || stills)) {
      clock.SetDemoTime(times[i] - 1);
      host.RenderFrame();
    }
    clock.SetDemoTime(times[i]);
    host.RenderFrame();
    t.draw += Since(drawStart);
    auto readStart = Clock::now();
    ok = device->QueueFrameRead();
    t.readBack += Since(readStart);
    if (!ok) break;
    ++inFlight;
    if (inFlight >= IDirect3DDevice8::kFrameReadSlots) ok = takeOne();
  }
  while (inFlight > 0 && ok) ok = takeOne();
  t.total = Since(start);
  progress.Finish(t.frames, t.total);
  if (timings) *timings = t;
  return ok && t.frames == static_cast<int64_t>(times.size());
}

}  // namespace capture
