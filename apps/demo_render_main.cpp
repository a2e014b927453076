// demo-render: plays the show headless with a clock it sets, rendering one frame for each
// requested DemoTime and writing each presented frame as a PNG file.
// Exit status: 0 success; 1 start-up posted a quit request or a frame could not be written;
// 2 bad arguments.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "apps/frame_writer.h"
#include "apps/render_options.h"
#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/heap.h"
#include "platform/os/messages.h"

int main(int argc, char** argv) {
  os::ConfigureHeap();
  RenderOptions options;
  std::string error;
  if (!ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "demo-render: %s\n%s\n", error.c_str(), kRenderUsage);
    return 2;
  }
  // Output paths are taken relative to where the program was started, not the show folder.
  std::error_code ec;
  const std::filesystem::path startDir = std::filesystem::current_path();
  std::filesystem::path pattern = options.outPattern;
  if (pattern.is_relative()) pattern = startDir / pattern;
  std::filesystem::current_path(options.dir, ec);
  if (ec) {
    std::fprintf(stderr, "demo-render: cannot enter %s\n", options.dir.c_str());
    return 1;
  }

  os::SetHeadlessMessages(true);
  ManualClockSource clock;
  HostOptions hostOptions;
  hostOptions.headless = true;
  hostOptions.backBufferWidth = options.width;
  hostOptions.backBufferHeight = options.height;
  hostOptions.clock = &clock;
  hostOptions.playMusic = false;
  Host host(hostOptions);
  const bool started = host.StartUp();
  if (!started || os::QuitPending()) {
    std::fprintf(stderr, "demo-render: start-up failed\n");
    return 1;
  }

  // The clock's start is the tick of the first frame, so each frame sees exactly its time.
  host.StartTick = ManualClockSource::kStart;
  int width = 0, height = 0;
  Host::BackBufferSize(host.settings, hostOptions, &width, &height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  int status = 0;
  for (int32_t time : options.times) {
    clock.SetDemoTime(time);
    host.RenderFrame();
    const std::string file = FrameFileName(pattern.string(), time);
    if (!host.Device->ReadPresentedFrame(pixels.data(), width, height) ||
        !WriteFramePng(file, pixels.data(), width, height)) {
      std::fprintf(stderr, "demo-render: cannot write %s\n", file.c_str());
      status = 1;
    }
  }
  host.Shutdown();
  return status;
}
