// One capture run (see capture_session.h).
#include "host/scene_track.h"
#include "tools/capture/capture_session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "platform/os/paths.h"
#include "tools/capture/frame_loop.h"
#include "tools/capture/frame_pattern.h"
#include "tools/capture/frame_writer.h"
#include "tools/capture/soundtrack.h"

namespace capture {

namespace {

int Report(int status, const std::string& message) {
  std::fprintf(stderr, "demo-render: %s\n", message.c_str());
  return status;
}

// The frames of `before` a part's pre-roll draws (see CaptureJob).
std::vector<int32_t> PrerollTimes(const Host& host, const CaptureJob& job) {
  if (job.before.empty()) return {};
  const int32_t first = job.times.front();
  int32_t start = first;
  if (job.preroll >= 0) {
    start = first - job.preroll;
  } else {
    // The lens flares of a scene turn a step each time they are drawn, from the slot's start.
    for (const SceneSlot& slot : host.show->Find<SceneTrack>()->SceneSlotTable)
      if (slot.scene && slot.startTime <= first && first < slot.endTime) start = std::min(start, slot.startTime);
    // The overlay's frame rate is measured over a second and shown from the measurement after.
    if (host.settings.DebugMode && job.debugOverlay) start = std::min(start, first - 200);
    // Elements leave device states for the next frame: at least the frame before comes first.
    start = std::min(start, job.before.back());
  }
  std::vector<int32_t> times(std::lower_bound(job.before.begin(), job.before.end(), start), job.before.end());
  // A pre-roll from the whole capture's first frame draws what that capture drew before it: the
  // frame one hundredth earlier that warms its first frame up (see frame_loop.h).
  if (!times.empty() && times.front() == job.before.front() && times.front() > 0)
    times.insert(times.begin(), times.front() - 1);
  return times;
}

}  // namespace

int RunCapture(const CaptureJob& job) {
  os::SetHeadlessMessages(true);
  ManualClockSource clock;
  HostOptions hostOptions = HostOptions::Offline(&clock);
  hostOptions.debugOverlay = job.debugOverlay;
  Host host(hostOptions);
  if (!host.StartUp() || os::QuitPending()) return Report(1, "start-up failed");
  const UINT width = static_cast<UINT>(job.width), height = static_cast<UINT>(job.height);
  if (FAILED(host.Device()->SetOutputSize(width, height, static_cast<UINT>(job.samples))))
    return Report(2, "drawing at " + std::to_string(job.width * job.samples) + "x" +
                         std::to_string(job.height * job.samples) + " (--supersample " +
                         std::to_string(job.samples) + ") passes the device's limits");

  // Caught from here on (Ctrl-C, a termination request, the terminal hanging up), so that the
  // temporary files made from here on are removed: the frame drawn stops drawing and the loop
  // ends after it.
  os::CatchQuitSignals();
  std::string error;
  VideoEncoder encoder;
  FramePattern pattern;
  FrameQueue::Consumer consume;
  if (!job.encoder.empty()) {
    VideoSettings settings = job.video;
    settings.width = job.width;
    settings.height = job.height;
    settings.frames = static_cast<int64_t>(job.times.size());
    // The show starts its soundtrack at its first frame and loops it. A part is video only: the
    // join adds the soundtrack once, over the whole.
    if (!job.part) settings.audio = ShowSoundtrack(job.quiet);
    settings.audioFrom = job.videoFrom;
    if (!encoder.Start(job.encoder, settings, &error)) return Report(1, os::QuitSignalled() ? "interrupted" : error);
    consume = [&](const uint32_t* frame, int64_t) { return encoder.WriteFrame(frame); };
  } else {
    if (!pattern.Parse(job.pattern, &error)) return Report(2, error);
    consume = [&](const uint32_t* frame, int64_t index) {
      const std::string file = pattern.Expand(job.sequence ? index : job.times[static_cast<size_t>(index)]);
      if (WriteFrameFile(file, frame, job.width, job.height)) return true;
      std::fprintf(stderr, "demo-render: cannot write %s\n", file.c_str());
      return false;
    };
  }

  const std::vector<int32_t> preroll = PrerollTimes(host, job);
  if (!preroll.empty() && !job.quiet)
    std::fprintf(stderr, "demo-render: pre-roll of %zu frames from DemoTime %d\n", preroll.size(), preroll.front());
  PrerollFrames(host, clock, preroll);
  Progress progress = Progress::ForStderr(static_cast<int64_t>(job.times.size()), job.quiet);
  FrameQueue queue(size_t{width} * height, 2, consume);
  const WarmUp warmUp = job.stills ? WarmUp::kEveryFrame : preroll.empty() ? WarmUp::kFirstFrame : WarmUp::kNone;
  const bool rendered =
      RenderFrames(host, clock, job.times, width, height, queue, progress, nullptr, &error, warmUp);
  const bool written = queue.Close();
  host.Shutdown();
  if (os::QuitSignalled()) {
    // ffmpeg shares the terminal and may have quit on the same Ctrl-C: its partial file goes.
    if (!job.encoder.empty()) encoder.Abort();
    return Report(1, "interrupted");
  }
  if (!error.empty()) {
    if (!job.encoder.empty()) encoder.Abort();
    return Report(1, error);
  }
  if (job.encoder.empty()) return rendered && written ? 0 : 1;
  if (!rendered || !written) {
    encoder.Abort();
    return Report(1, "the encoder stopped early; no video was written to " + job.video.output);
  }
  if (!encoder.Finish(&error)) return Report(1, error);
  return 0;
}

}  // namespace capture
