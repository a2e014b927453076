// One run of demo-render as its command line asks it: the show folder, the output size, the times
// to render and where the frames go (image files by a pattern, or one video through ffmpeg, or
// the parts of a split video joined). Render checks what only the show and the machine can judge
// (the show's size and end, ffmpeg, the drawn size), then runs the capture or the join.
// Depends on: capture_session.h, join.h, part_record.h, time_rule.h, video_encoder.h, host.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capture {

struct RenderRequest {
  std::string dir = ".";
  int width = 0;  // output size; 0: the script's
  int height = 0;
  int supersample = 1;  // drawn at this many times the output size, filtered down
  // Frame files: --at times, or --from/--to with --step or --fps. A video: --from/--to with --fps.
  std::vector<int32_t> at;
  bool haveFrom = false, haveTo = false;
  int32_t from = 0;
  int32_t to = 0;    // without --to a video ends at the show's end time
  int32_t step = 0;  // 0: not given
  int fps = 0;       // 0: not given (a video takes kDefaultFps)
  std::string outPattern;  // frame files
  bool sequence = false;   // number frame files 0, 1, 2 ... instead of by DemoTime
  std::string video;       // a video file
  int crf = -1;            // video quality; -1: the container's default
  std::string preset;      // x264 preset (speed against size); empty: medium
  bool quiet = false;      // no progress
  bool noOverlay = false;  // no debug overlay
  // One part of a video split for several processes: part `part` (0-based) of `parts`; the
  // index may come from an environment variable instead (a scheduler's task index).
  int part = -1;           // -1: the whole video
  int parts = 0;
  std::string partIndexVariable;
  int32_t preroll = -1;    // hundredths drawn before a part's first frame; -1: worked out
  // Joining parts: the video to write and the part files, in any order.
  std::string join;
  std::vector<std::string> joinParts;

  static constexpr int kDefaultFps = 30;
  // The latest DemoTime the show's clock can reach (its millisecond tick is 32-bit); later
  // times would be drawn at a wrapped time and are refused.
  static constexpr int32_t kMaxTime = 429496000;
  // More frames than this are refused (a day at 100 frames per second).
  static constexpr int64_t kMaxFrames = 8640000;
};

// Takes the part index from `request->partIndexVariable` when one is named: `value` is the
// variable's value (null when unset). False with a reason when it is not an index below parts.
bool TakePartIndex(const char* value, RenderRequest* request, std::string* error);

// The DemoTimes to render, in order, once the show's end time is known (a video without --to
// ends there). Empty with a reason in error when the range holds no frame or a pattern without
// a number field would get several frames.
std::vector<int32_t> FrameTimes(const RenderRequest& request, int32_t showEnd, std::string* error);

// Renders as asked, from the current folder (output paths are taken from there, the show from
// request.dir). A refusal before anything is drawn goes to refuse, whose status is returned;
// otherwise the exit status of the capture or the join.
int Render(RenderRequest request, const std::function<int(const std::string& reason)>& refuse);

}  // namespace capture
