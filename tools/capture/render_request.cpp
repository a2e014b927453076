// One run of demo-render (see render_request.h).
#include "tools/capture/render_request.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/host.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/frame_pattern.h"
#include "tools/capture/join.h"
#include "tools/capture/part_record.h"
#include "tools/capture/time_rule.h"
#include "tools/capture/video_encoder.h"

namespace capture {

namespace {

// A part index: a whole number, nothing after it.
bool ParseIndex(const char* text, int32_t* value) {
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, *value);
  return ec == std::errc() && ptr == end && end != text;
}

}  // namespace

bool TakePartIndex(const char* value, RenderRequest* request, std::string* error) {
  if (request->partIndexVariable.empty()) return true;
  int32_t index = -1;
  if (value && ParseIndex(value, &index) && index >= 0 && index < request->parts) {
    request->part = index;
    return true;
  }
  *error = request->partIndexVariable + (value ? std::string(" is ") + value : std::string(" is not set")) +
           ", not a part index from 0 to " + std::to_string(request->parts - 1);
  return false;
}

std::vector<int32_t> FrameTimes(const RenderRequest& request, int32_t showEnd, std::string* error) {
  std::vector<int32_t> times = request.at;
  auto tooMany = [&](int64_t count) {
    if (count <= RenderRequest::kMaxFrames) return false;
    *error = std::to_string(count) + " frames are too many (at most " + std::to_string(RenderRequest::kMaxFrames) + ")";
    return true;
  };
  if (!request.video.empty() || request.fps > 0) {
    const int fps = request.fps > 0 ? request.fps : RenderRequest::kDefaultFps;
    const int32_t to = request.haveTo ? request.to : showEnd;
    const int64_t count = FrameCount(request.from, to, fps);
    if (tooMany(count)) return {};
    for (int64_t i = 0; i < count; ++i) times.push_back(FrameTime(request.from, fps, i));
    if (times.empty()) {
      *error = "no frames between " + std::to_string(request.from) + " and " + std::to_string(to);
      return {};
    }
    return times;
  }
  if (request.haveFrom) {
    const int32_t step = request.step > 0 ? request.step : 1;
    if (tooMany((int64_t{request.to} - request.from) / step + 1)) return {};
    for (int64_t t = request.from; t <= request.to; t += step) times.push_back(static_cast<int32_t>(t));
  }
  std::sort(times.begin(), times.end());
  FramePattern pattern;
  if (times.size() > 1 && pattern.Parse(request.outPattern, error) && !pattern.Numbered()) {
    *error = "output pattern " + request.outPattern + " has no %d but there are " + std::to_string(times.size()) +
             " frames";
    return {};
  }
  return times;
}

int Render(RenderRequest request, const std::function<int(const std::string& reason)>& refuse) {
  std::string error;
  CaptureJob job;
  const bool video = !request.video.empty() || !request.join.empty();
  if (!TakePartIndex(std::getenv(request.partIndexVariable.c_str()), &request, &error)) return refuse(error);
  if (video && (job.encoder = FindEncoderProgram()).empty()) {
    const char* given = std::getenv("DEMO_FFMPEG");
    return refuse(given && *given ? std::string("DEMO_FFMPEG names ") + given + ", which is not a program"
                                  : "--video needs the ffmpeg program, which is not installed (or not on PATH)");
  }

  // Output paths are taken relative to where the program was started, not the show folder.
  const std::filesystem::path startDir = std::filesystem::current_path();
  auto fromStart = [&](const std::string& path) {
    return path.empty() || std::filesystem::path(path).is_absolute() ? path : (startDir / path).string();
  };
  std::error_code ec;
  std::filesystem::current_path(request.dir, ec);
  if (ec) {
    std::fprintf(stderr, "demo-render: cannot enter %s\n", request.dir.c_str());
    return 1;
  }
  if (!request.join.empty()) {
    std::vector<std::string> parts;
    for (const std::string& part : request.joinParts) parts.push_back(fromStart(part));
    return JoinParts(job.encoder, fromStart(request.join), parts, request.quiet);
  }

  // The script's size and end time decide the frame size and a video's default end; both are
  // checked before anything is loaded.
  Settings settings;
  ReadSettings(settings);
  job.width = request.width;
  job.height = request.height;
  if (job.width == 0) Host::BackBufferSize(settings, HostOptions{}, &job.width, &job.height);
  job.times = FrameTimes(request, settings.EndTime, &error);
  job.stills = !request.at.empty();
  if (job.times.empty()) return refuse(error);
  if (video && (job.width % 2 != 0 || job.height % 2 != 0))
    return refuse("a video needs an even width and height, not " + std::to_string(job.width) + "x" +
                  std::to_string(job.height) + " (give --size)");

  // The drawn size is held to the screen bound and a video's to what the encoder takes, and the
  // video's name is checked, all before anything is drawn.
  const uint64_t drawn = uint64_t(job.width) * job.height * uint64_t(request.supersample) * request.supersample;
  if (drawn > os::MaxScreenPixels())
    return refuse("drawing at " + std::to_string(job.width * request.supersample) + "x" +
                  std::to_string(job.height * request.supersample) + " (--size times --supersample) passes " +
                  std::to_string(os::MaxScreenPixels()) + " pixels (DEMO_MAX_SCREEN_PIXELS)");
  if (video && !EncoderTakesSize(job.width, job.height, &error)) return refuse(error);
  if (video && !CheckVideoOutput(fromStart(request.video), &error)) return refuse(error);

  job.samples = request.supersample;
  job.debugOverlay = !request.noOverlay;
  job.quiet = request.quiet;
  job.video.output = fromStart(request.video);
  job.video.fps = request.fps > 0 ? request.fps : RenderRequest::kDefaultFps;
  job.video.crf = request.crf;
  job.video.preset = request.preset;
  if (request.part >= 0) {
    // Only this part's frames are drawn (after the pre-roll from those before them); the part
    // records which frames of which capture it holds.
    PartRecord record;
    record.part = request.part;
    record.parts = request.parts;
    record.count = static_cast<int64_t>(job.times.size());
    const PartFrames frames = FramesOfPart(record.count, request.part, request.parts);
    if (frames.end == frames.first)
      return refuse(std::to_string(record.count) + " frames make no " + std::to_string(request.parts) + " parts");
    record.first = frames.first;
    record.end = frames.end;
    record.show = FileHash(os::ResolvePath("demo.ini"));
    record.from = job.times.front();
    record.to = request.haveTo ? request.to : settings.EndTime;
    record.fps = job.video.fps;
    record.width = job.width;
    record.height = job.height;
    record.samples = request.supersample;
    record.overlay = !request.noOverlay;
    record.crf = request.crf;
    record.preset = request.preset;
    record.codec = FindContainer(request.video)->videoCodec;
    job.video.comment = record.Text();
    job.part = true;
    job.preroll = request.preroll;
    job.before.assign(job.times.begin(), job.times.begin() + frames.first);
    job.times = std::vector<int32_t>(job.times.begin() + frames.first, job.times.begin() + frames.end);
  }
  job.videoFrom = request.from;
  job.pattern = fromStart(request.outPattern);
  job.sequence = request.sequence;
  return RunCapture(job);
}

}  // namespace capture
