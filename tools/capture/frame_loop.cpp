// The capture loop (see frame_loop.h).
#include "tools/capture/frame_loop.h"

#include <chrono>

#include "platform/os/messages.h"

namespace capture {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

void PrerollFrames(Host& host, ManualClockSource& clock, const std::vector<int32_t>& times) {
  host.StartTick = ManualClockSource::kStart;
  for (size_t i = 0; i < times.size() && !os::QuitSignalled(); ++i) {
    clock.SetDemoTime(times[i]);
    host.RenderFrame();
  }
}

std::string ReadBackFailure(HRESULT result, UINT width, UINT height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (result == D3DERR_OUTOFVIDEOMEMORY) return "no memory for a " + size + " pixel buffer";
  if (result == D3DERR_NOTAVAILABLE) return "the copy of the " + size + " frame did not complete";
  return "the show presented no " + size + " frame";
}

bool RenderFrames(Host& host, ManualClockSource& clock, const std::vector<int32_t>& times, UINT width, UINT height,
                  FrameQueue& queue, Progress& progress, CaptureTimings* timings,
                  std::string* error, WarmUp warmUp) {
  CaptureTimings t;
  const auto start = Clock::now();
  IDirect3DDevice8* device = host.Device();
  // The clock's start is the tick of the first frame, so each frame sees exactly its time.
  host.StartTick = ManualClockSource::kStart;
  int inFlight = 0;
  bool ok = true;
  auto failed = [&](HRESULT result, size_t index) {
    if (error)
      *error = "frame " + std::to_string(index) + " (DemoTime " + std::to_string(times[index]) +
               ") could not be read back: " + ReadBackFailure(result, width, height);
    return false;
  };

  // Takes the oldest read-back into a queue buffer.
  auto takeOne = [&] {
    auto waitStart = Clock::now();
    uint32_t* frame = queue.Acquire();
    t.waiting += Since(waitStart);
    auto readStart = Clock::now();
    const HRESULT read = device->TakeFrameRead(frame, width, height);
    t.readBack += Since(readStart);
    --inFlight;
    // The buffer stays out of the pool: the loop ends here.
    if (FAILED(read)) return failed(read, static_cast<size_t>(t.frames));
    queue.Submit(frame);
    ++t.frames;
    progress.Update(t.frames, Since(start));
    return true;
  };

  for (size_t i = 0; i < times.size() && ok && !queue.Failed() && !os::QuitSignalled(); ++i) {
    auto drawStart = Clock::now();
    // The frame before, for the states it leaves (see frame_loop.h); only the frame itself is
    // read back.
    if (times[i] > 0 && ((i == 0 && warmUp == WarmUp::kFirstFrame) || warmUp == WarmUp::kEveryFrame)) {
      clock.SetDemoTime(times[i] - 1);
      host.RenderFrame();
    }
    clock.SetDemoTime(times[i]);
    host.RenderFrame();
    t.draw += Since(drawStart);
    auto readStart = Clock::now();
    const HRESULT queued = device->QueueFrameRead();
    t.readBack += Since(readStart);
    if (FAILED(queued)) {
      ok = failed(queued, i);
      break;
    }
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
