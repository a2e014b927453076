// One capture run of demo-render once its arguments are checked: starts the show in the current
// folder headless with a set clock, sets the output size, renders every frame through the
// capture loop and writes them as image files or as a video through ffmpeg, with progress.
// Depends on: host, frame_loop.h, frame_queue.h, frame_writer.h, video_encoder.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/capture/video_encoder.h"

namespace capture {

struct CaptureJob {
  std::vector<int32_t> times;  // DemoTimes of the frames, in order
  bool stills = false;         // each frame stands alone (--at), as the same frame of a run
  int width = 0, height = 0;   // output size
  int samples = 1;             // drawn at this many times the size, filtered down
  bool debugOverlay = true;
  bool quiet = false;
  // A video when encoder is set: output, fps, crf, preset and comment of `video` are used; the
  // size, the frame count and the soundtrack (the script's, from DemoTime videoFrom) are filled
  // in here.
  std::string encoder;
  VideoSettings video;
  int32_t videoFrom = 0;
  // A part of a split video: no soundtrack; `before` holds the whole capture's frames before the
  // part's first, of which the pre-roll draws those from `preroll` hundredths before it (-1:
  // from the earliest start of the scene slots open at the first frame, and at least the two
  // seconds the debug overlay's frame rate needs when it is drawn).
  bool part = false;
  std::vector<int32_t> before;
  int32_t preroll = -1;
  // Otherwise image files named by a pattern, numbered by DemoTime or by sequence.
  std::string pattern;
  bool sequence = false;
};

// Runs the job. Returns the exit status: 0 success; 1 start-up failed, a frame could not be
// written or the encoder failed; 2 when the output size cannot be drawn (nothing rendered).
int RunCapture(const CaptureJob& job);

}  // namespace capture
