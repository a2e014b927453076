// demo-render: plays the show headless with a clock it sets and writes the frames of chosen
// DemoTimes as image files, or a video with the soundtrack through the ffmpeg program.
// Exit status: 0 success; 1 start-up failed, a frame could not be written or the encoder
// failed; 2 bad arguments (nothing has been rendered then).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "apps/program_info.h"
#include "apps/render_options.h"
#include "host/host.h"
#include "platform/os/heap.h"
#include "tools/capture/capture_session.h"

namespace {

int Refuse(const std::string& message) {
  const bool ends = !message.empty() && message.back() == '\n';
  std::fprintf(stderr, "demo-render: %s%s", message.c_str(), ends ? "" : "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  os::ConfigureHeap();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (AnswerHelpOrVersion(args, "demo-render", kRenderUsage)) return 0;
  RenderOptions options;
  std::string error;
  if (!ParseRenderOptions(args, &options, &error)) return Refuse(error + "\n" + kRenderUsage);
  capture::CaptureJob job;
  const bool video = !options.video.empty();
  if (video && (job.encoder = capture::FindEncoderProgram()).empty()) {
    const char* given = std::getenv("DEMO_FFMPEG");
    return Refuse(given && *given ? std::string("DEMO_FFMPEG names ") + given + ", which is not a program"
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

  // The script's size and end time decide the frame size and a video's default end; both are
  // checked before anything is loaded.
  Settings settings;
  ReadSettings(settings);
  job.width = options.width;
  job.height = options.height;
  if (job.width == 0) Host::BackBufferSize(settings, HostOptions{}, &job.width, &job.height);
  job.times = FrameTimes(options, settings.EndTime, &error);
  job.stills = !options.at.empty();
  if (job.times.empty()) return Refuse(error);
  if (video && (job.width % 2 != 0 || job.height % 2 != 0))
    return Refuse("a video needs an even width and height, not " + std::to_string(job.width) + "x" +
                  std::to_string(job.height) + " (give --size)");

  job.samples = options.supersample;
  job.debugOverlay = !options.noOverlay;
  job.quiet = options.quiet;
  job.video.output = fromStart(options.video);
  job.video.fps = options.fps > 0 ? options.fps : RenderOptions::kDefaultFps;
  job.video.crf = options.crf;
  job.videoFrom = options.from;
  job.pattern = fromStart(options.outPattern);
  job.sequence = options.sequence;
  return capture::RunCapture(job);
}
