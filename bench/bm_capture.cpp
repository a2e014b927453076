// Capture throughput on the whole sample show (its opening zoom, the 3D scenes, image layers,
// sprites and the debug overlay, to its end time) at its own 800 x 600 and onto 1920 x 1080. Three variants share one
// host per size: drawing only (the baseline), drawing with the asynchronous read-back, and the
// whole --video path (read-back, frame queue thread, ffmpeg encoding H.264). Items per second are
// frames per second; the counters split a frame's time (ms) between drawing, read-back, waiting
// for the encoder and the encoder thread's writing. Run with
//   demo-bench --benchmark_filter=Capture --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
// so the variants interleave and share the machine's load alike.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/os/dialogs.h"
#include "tools/capture/frame_loop.h"
#include "tools/capture/time_rule.h"
#include "tools/capture/video_encoder.h"

namespace {

constexpr int kFps = 30;

// The sample show started headless with a set clock, drawn onto an output size.
struct SampleShow {
  std::filesystem::path previous = std::filesystem::current_path();
  ManualClockSource clock;
  std::unique_ptr<Host> host;
  UINT width, height;
  std::vector<int32_t> times;

  SampleShow(UINT w, UINT h) : width(w), height(h) {
    std::filesystem::current_path(DEMO_SAMPLE_SHOW_DIR);
    os::SetHeadlessMessages(true);
    host = std::make_unique<Host>(HostOptions::Offline(&clock));
    if (!host->StartUp() || FAILED(host->Device()->SetOutputSize(width, height, 1))) host.reset();
    Settings settings;
    ReadSettings(settings);
    for (int64_t i = 0; i < capture::FrameCount(0, settings.EndTime, kFps); ++i)
      times.push_back(capture::FrameTime(0, kFps, i));
  }
  ~SampleShow() {
    host.reset();
    std::filesystem::current_path(previous);
  }
};

enum class Variant { DrawOnly, ReadBack, Video };

void Capture(benchmark::State& state, Variant variant) {
  const UINT width = static_cast<UINT>(state.range(0)), height = static_cast<UINT>(state.range(1));
  SampleShow show(width, height);
  if (!show.host) {
    state.SkipWithError("the sample show did not start (build the sample_show target)");
    return;
  }
  const std::string encoder = capture::FindEncoderProgram();
  if (variant == Variant::Video && encoder.empty()) {
    state.SkipWithError("no ffmpeg");
    return;
  }
  const std::string video = (std::filesystem::temp_directory_path() / "demo-bench-capture.mp4").string();
  capture::CaptureTimings sum;
  double writing = 0.0;
  for (auto _ : state) {
    if (variant == Variant::DrawOnly) {
      show.host->StartTick = ManualClockSource::kStart;
      for (int32_t time : show.times) {
        show.clock.SetDemoTime(time);
        show.host->RenderFrame();
      }
      sum.frames += static_cast<int64_t>(show.times.size());
      continue;
    }
    capture::VideoEncoder videoEncoder;
    capture::VideoSettings settings;
    settings.output = video;
    settings.width = static_cast<int>(width);
    settings.height = static_cast<int>(height);
    settings.fps = kFps;
    settings.frames = static_cast<int64_t>(show.times.size());
    std::string error;
    if (variant == Variant::Video && !videoEncoder.Start(encoder, settings, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    capture::FrameQueue queue(size_t{width} * height, 2, [&](const uint32_t* frame, int64_t) {
      if (variant == Variant::Video) return videoEncoder.WriteFrame(frame);
      benchmark::DoNotOptimize(frame[0]);
      return true;
    });
    capture::Progress silent(0, nullptr, false);
    capture::CaptureTimings timings;
    capture::RenderFrames(*show.host, show.clock, show.times, width, height, queue, silent, &timings);
    queue.Close();
    if (variant == Variant::Video && !videoEncoder.Finish(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    writing += queue.BusySeconds();
    sum.frames += timings.frames;
    sum.draw += timings.draw;
    sum.readBack += timings.readBack;
    sum.waiting += timings.waiting;
  }
  std::filesystem::remove(video);
  state.SetItemsProcessed(sum.frames);
  if (variant != Variant::DrawOnly && sum.frames > 0) {
    const double perFrame = 1000.0 / static_cast<double>(sum.frames);
    state.counters["draw_ms"] = sum.draw * perFrame;
    state.counters["readback_ms"] = sum.readBack * perFrame;
    state.counters["wait_ms"] = sum.waiting * perFrame;
    state.counters["write_ms"] = writing * perFrame;
  }
}

void BM_CaptureDrawOnly(benchmark::State& state) { Capture(state, Variant::DrawOnly); }
void BM_CaptureReadBack(benchmark::State& state) { Capture(state, Variant::ReadBack); }
void BM_CaptureVideo(benchmark::State& state) { Capture(state, Variant::Video); }

// One pass over the whole show is an iteration: minutes at 1920 x 1080 on the CPU rasterizer.
#define CAPTURE_SIZES ->Args({800, 600})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
BENCHMARK(BM_CaptureDrawOnly) CAPTURE_SIZES;
BENCHMARK(BM_CaptureReadBack) CAPTURE_SIZES;
BENCHMARK(BM_CaptureVideo) CAPTURE_SIZES;

}  // namespace
