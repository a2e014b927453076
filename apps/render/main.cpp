// demo-render: plays the show headless with a clock it sets and writes the frames of chosen
// DemoTimes as image files, or a video with the soundtrack through the ffmpeg program.
// Exit status: 0 success; 1 start-up failed, a frame could not be written or the encoder
// failed; 2 bad arguments (nothing has been rendered then).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "apps/render/command_line.h"
#include "host/host.h"
#include "platform/os/heap.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/join.h"
#include "tools/capture/part_record.h"
#include "tools/capture/time_rule.h"
#include "tools/capture/video_encoder.h"

int main(int argc, char** argv) {
  os::ConfigureHeap();
  RenderOptions options;
  if (std::optional<int> status = frontend::Read(kRenderProgram, frontend::Arguments(argc, argv), std::cout, std::cerr,
                                                 [&](const auto& args, std::string* error) {
                                                   return ParseRenderOptions(args, &options, error);
                                                 }))
    return *status;
  // What only the show or the machine can judge is refused here, before anything is drawn.
  auto refuse = [](const std::string& reason) { return frontend::Refuse(kRenderProgram, reason, std::cerr); };
  std::string error;
  capture::CaptureJob job;
  const bool video = !options.video.empty() || !options.join.empty();
  if (!TakePartIndex(std::getenv(options.partIndexVariable.c_str()), &options, &error)) return refuse(error);
  if (video && (job.encoder = capture::FindEncoderProgram()).empty()) {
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
  std::filesystem::current_path(options.dir, ec);
  if (ec) {
    std::fprintf(stderr, "demo-render: cannot enter %s\n", options.dir.c_str());
    return 1;
  }
  if (!options.join.empty()) {
    std::vector<std::string> parts;
    for (const std::string& part : options.joinParts) parts.push_back(fromStart(part));
    return capture::JoinParts(job.encoder, fromStart(options.join), parts, options.quiet);
  }

  // The script's size and end time decide the frame size and a video's default end; both are
  // checked before anything is loaded.
  Settings settings;
  ReadSettings(settings);
  job.width = options.width;
  job.height = options.height;
  if (job.width == 0) Host::BackBufferSize(settings, HostOptions{}, &job.width, &job.height);
  job.times = FrameTimes(options, settings.EndTime, &error);
  job.stills = !options.at.empty();
  if (job.times.empty()) return refuse(error);
  if (video && (job.width % 2 != 0 || job.height % 2 != 0))
    return refuse("a video needs an even width and height, not " + std::to_string(job.width) + "x" +
                  std::to_string(job.height) + " (give --size)");

  // The drawn size is held to the screen bound and a video's to what the encoder takes, and the
  // video's name is checked, all before anything is drawn.
  const uint64_t drawn = uint64_t(job.width) * job.height * uint64_t(options.supersample) * options.supersample;
  if (drawn > os::MaxScreenPixels())
    return refuse("drawing at " + std::to_string(job.width * options.supersample) + "x" +
                  std::to_string(job.height * options.supersample) + " (--size times --supersample) passes " +
                  std::to_string(os::MaxScreenPixels()) + " pixels (DEMO_MAX_SCREEN_PIXELS)");
  if (video && !capture::EncoderTakesSize(job.width, job.height, &error)) return refuse(error);
  if (video && !capture::CheckVideoOutput(fromStart(options.video), &error)) return refuse(error);

  job.samples = options.supersample;
  job.debugOverlay = !options.noOverlay;
  job.quiet = options.quiet;
  job.video.output = fromStart(options.video);
  job.video.fps = options.fps > 0 ? options.fps : RenderOptions::kDefaultFps;
  job.video.crf = options.crf;
  job.video.preset = options.preset;
  if (options.part >= 0) {
    // Only this part's frames are drawn (after the pre-roll from those before them); the part
    // records which frames of which capture it holds.
    capture::PartRecord record;
    record.part = options.part;
    record.parts = options.parts;
    record.count = static_cast<int64_t>(job.times.size());
    const capture::PartFrames frames = capture::FramesOfPart(record.count, options.part, options.parts);
    if (frames.end == frames.first)
      return refuse(std::to_string(record.count) + " frames make no " + std::to_string(options.parts) + " parts");
    record.first = frames.first;
    record.end = frames.end;
    record.show = capture::FileHash(os::ResolvePath("demo.ini"));
    record.from = job.times.front();
    record.to = options.haveTo ? options.to : settings.EndTime;
    record.fps = job.video.fps;
    record.width = job.width;
    record.height = job.height;
    record.samples = options.supersample;
    record.overlay = !options.noOverlay;
    record.crf = options.crf;
    record.preset = options.preset;
    record.codec = capture::FindContainer(options.video)->videoCodec;
    job.video.comment = record.Text();
    job.part = true;
    job.preroll = options.preroll;
    job.before.assign(job.times.begin(), job.times.begin() + frames.first);
    job.times = std::vector<int32_t>(job.times.begin() + frames.first, job.times.begin() + frames.end);
  }
  job.videoFrom = options.from;
  job.pattern = fromStart(options.outPattern);
  job.sequence = options.sequence;
  return capture::RunCapture(job);
}
