// demo-render: plays the show headless with a clock it sets and writes the frames of chosen
// DemoTimes as image files, or a video with the soundtrack through the ffmpeg program.
// Exit status: 0 success; 1 start-up failed, a frame could not be written or the encoder
// failed; 2 bad arguments (nothing has been rendered then).
#include "apps/render/command_line.h"
#include "platform/os/heap.h"

int main(int argc, char** argv) {
  os::ConfigureHeap();
  capture::RenderRequest request;
  if (std::optional<int> status = frontend::Read(kRenderProgram, argc, argv, ParseRenderOptions, &request)) return *status;
  // What only the show or the machine can judge is refused there, before anything is drawn.
  return capture::Render(std::move(request), [](const std::string& reason) {
    return frontend::Refuse(kRenderProgram, reason, std::cerr);
  });
}
