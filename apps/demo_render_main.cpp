// demo-render: plays the show headless with a clock it sets and writes the frames of chosen
// DemoTimes as image files, or a video with the soundtrack through the ffmpeg program.
// Exit status: 0 success; 1 start-up failed, a frame could not be written or the encoder
// failed; 2 bad arguments (nothing has been rendered then).
#include <cstdio>
#include <filesystem>
#include <vector>

#include "apps/render_options.h"
#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "platform/os/paths.h"
#include "tools/capture/frame_loop.h"
#include "tools/capture/frame_pattern.h"
#include "tools/capture/frame_writer.h"
#include "tools/capture/video_encoder.h"

namespace {

int Refuse(const std::string& message) {
  std::fprintf(stderr, "demo-render: %s\n", message.c_str());
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "demo-render: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  RenderOptions options;
  std::string error;
  if (!ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error))
    return Refuse(error + "\n" + kRenderUsage);
  const bool video = !options.video.empty();
  std::string encoder;
  if (video && (encoder = capture::FindEncoderProgram()).empty())
    return Refuse("--video needs the ffmpeg program, which is not installed (or not on PATH)");

  // Output paths are taken relative to where the program was started, not the show folder.
  std::error_code ec;
  const std::filesystem::path startDir = std::filesystem::current_path();
  auto fromStart = [&](const std::string& path) {
    const std::filesystem::path p(path);
    return (p.is_relative() ? startDir / p : p).string();
  };
  const std::string outPattern = options.outPattern.empty() ? std::string() : fromStart(options.outPattern);
  const std::string videoPath = video ? fromStart(options.video) : std::string();
  std::filesystem::current_path(options.dir, ec);
  if (ec) return Fail("cannot enter " + options.dir);

  // The script's size and end decide the frame size and a video's default end: checked before
  // anything is loaded.
  Settings settings;
  ReadSettings(settings);
  HostOptions hostOptions;
  hostOptions.headless = true;
  hostOptions.playMusic = false;
  hostOptions.debugOverlay = !options.noOverlay;
  int width = options.width, height = options.height;
  if (width == 0) Host::BackBufferSize(settings, hostOptions, &width, &height);
  const std::vector<int32_t> times = FrameTimes(options, settings.EndTime, &error);
  if (times.empty()) return Refuse(error);
  if (video && (width % 2 != 0 || height % 2 != 0))
    return Refuse("a video needs an even width and height, not " + std::to_string(width) + "x" +
                  std::to_string(height) + " (give --size)");

  os::SetHeadlessMessages(true);
  ManualClockSource clock;
  hostOptions.clock = &clock;
  Host host(hostOptions);
  if (!host.StartUp() || os::QuitPending()) return Fail("start-up failed");
  const UINT samples = static_cast<UINT>(options.supersample);
  if (FAILED(host.Device->SetOutputSize(static_cast<UINT>(width), static_cast<UINT>(height), samples)))
    return Refuse("drawing at " + std::to_string(width * options.supersample) + "x" +
                  std::to_string(height * options.supersample) + " (--supersample " +
                  std::to_string(options.supersample) + ") passes the device's limits");

  const size_t pixels = static_cast<size_t>(width) * height;
  capture::Progress progress = capture::Progress::ForStderr(static_cast<int64_t>(times.size()), options.quiet);
  capture::VideoEncoder videoEncoder;
  capture::FramePattern pattern;
  capture::FrameQueue::Consumer consume;
  if (video) {
    capture::VideoSettings vs;
    vs.output = videoPath;
    vs.width = width;
    vs.height = height;
    vs.fps = options.fps > 0 ? options.fps : RenderOptions::kDefaultFps;
    vs.crf = options.crf;
    vs.frames = static_cast<int64_t>(times.size());
    // The show starts its soundtrack at its first frame and loops it.
    const std::string music = os::ResolvePath("data\\demo.mp3");
    if (std::filesystem::is_regular_file(music, ec)) {
      vs.audio = std::filesystem::absolute(music).string();
      vs.audioStart = options.from / 100.0;
    } else if (!options.quiet) {
      std::fprintf(stderr, "demo-render: no data\\demo.mp3; the video has no sound\n");
    }
    if (!videoEncoder.Start(encoder, vs, &error)) return Fail(error);
    consume = [&](const uint32_t* frame, int64_t) { return videoEncoder.WriteFrame(frame); };
  } else {
    pattern.Parse(outPattern, &error);
    consume = [&](const uint32_t* frame, int64_t index) {
      const std::string file = pattern.Expand(options.sequence ? index : times[static_cast<size_t>(index)]);
      if (capture::WriteFrameFile(file, frame, width, height)) return true;
      std::fprintf(stderr, "demo-render: cannot write %s\n", file.c_str());
      return false;
    };
  }

  capture::FrameQueue queue(pixels, 2, consume);
  capture::CaptureTimings timings;
  const bool rendered = capture::RenderFrames(host, clock, times, static_cast<UINT>(width), static_cast<UINT>(height),
                                              queue, progress, &timings);
  const bool written = queue.Close();
  host.Shutdown();
  if (video) {
    if (!rendered || !written) {
      videoEncoder.Abort();
      return Fail("the encoder stopped early; no video was written to " + videoPath);
    }
    if (!videoEncoder.Finish(&error)) return Fail(error);
  }
  return rendered && written ? 0 : 1;
}
