// The capture loop: renders the show at each DemoTime of a list with a clock it sets, reads every
// presented frame back through the device's asynchronous read-back (the copy of frame n runs
// while frame n + 1 is drawn) and hands the frames, in order, to a frame queue whose thread
// writes them out. Progress is reported as frames are finished.
// Depends on: host (Host, ManualClockSource), platform/d3d, platform/os (the quit signal), frame_queue.h,
// progress.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/capture/frame_queue.h"
#include "tools/capture/progress.h"

namespace capture {

// Where the time of a capture went, in seconds.
struct CaptureTimings {
  int64_t frames = 0;   // frames handed to the queue
  double total = 0.0;   // the whole loop
  double draw = 0.0;    // RenderFrame (composition, drawing and presentation)
  double readBack = 0.0;  // starting read-backs and taking finished ones
  double waiting = 0.0;   // waiting for a free buffer while the queue's thread was behind
};

// Renders the frames; the host must have started with `clock` as its clock source. width and
// height are the presented frame's size. Stops early when the queue fails or a quit signal has
// come (os::QuitSignalled; the frame it came in stops drawing too). True when every frame was
// rendered and queued (the queue may still fail writing the last ones). A frame that cannot be
// read back ends the loop with the reason in `error`.
// Elements leave device states for the next frame (the vertex-shader effect its texture stages
// and ambient light, a scene slot its fog), so a frame shows what a run shows only after the
// frame before it. Such frames are preceded by the frame one hundredth earlier, drawn and not
// read back: the first frame past DemoTime 0 (kFirstFrame), every frame of a set of stills
// (kEveryFrame), or none when a pre-roll has drawn the frames before the first (kNone).
enum class WarmUp { kFirstFrame, kEveryFrame, kNone };
bool RenderFrames(Host& host, ManualClockSource& clock, const std::vector<int32_t>& times, UINT width, UINT height,
                  FrameQueue& queue, Progress& progress, CaptureTimings* timings,
                  std::string* error = nullptr, WarmUp warmUp = WarmUp::kFirstFrame);

// Draws the frames of `times` without reading them back: the pre-roll that brings elements whose
// picture depends on earlier frames to the state they have in a run from the start. Stops when a
// quit signal has come.
void PrerollFrames(Host& host, ManualClockSource& clock, const std::vector<int32_t>& times);

// Why a read-back failed, from the device's result: "no memory for a 800x600 pixel buffer".
std::string ReadBackFailure(HRESULT result, UINT width, UINT height);

}  // namespace capture
