// demo: plays the show described by demo.ini in a window, or checks it for its author.
// Exit status: 0 after the show; 1 when start-up failed or the check found a problem; 2 for bad
// arguments.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "apps/demo/command_line.h"
#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/heap.h"
#include "script/diagnostics.h"

namespace {

// The author's check: the show is built headless with every element loading while the script is
// read, so every file it names is opened and decoded (the soundtrack too, without a sound), and one
// frame is drawn, in which the elements that load in their own frames (the shader effects) load
// all at once; the problems are said as found, with the lines a play gives.
int Check() {
  os::SetHeadlessMessages(true);
  HostOptions options = HostOptions::Offline(nullptr);
  options.loadEverything = true;
  Host host(options);
  const bool started = host.StartUp();
  if (started) host.RenderFrame();
  host.Shutdown();
  const size_t problems = script::Reported().size() + os::ShownBoxes().size();
  const std::string where = std::filesystem::current_path().string();
  if (!started)
    std::fprintf(stderr, "demo --check: %s: the show cannot start\n", where.c_str());
  else if (problems == 0)
    std::fprintf(stderr, "demo --check: %s: no problems found\n", where.c_str());
  else
    std::fprintf(stderr, "demo --check: %s: %zu problem%s found\n", where.c_str(), problems,
                 problems == 1 ? "" : "s");
  return started && problems == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  os::ConfigureHeap();
  DemoOptions options;
  if (std::optional<int> status = frontend::Read(kDemoProgram, argc, argv, ParseDemoOptions, &options)) return *status;
  if (!options.dir.empty()) {
    std::error_code ec;
    std::filesystem::current_path(options.dir, ec);
    if (ec) {
      std::fprintf(stderr, "demo: cannot enter the show folder %s: %s\n", options.dir.c_str(), ec.message().c_str());
      return 1;
    }
  }
  if (options.check) return Check();

  HostOptions hostOptions;
  hostOptions.startTime = options.startTime;
  if (options.watch) hostOptions.watch = HostOptions::Watch::kAlways;
  Host host(hostOptions);
  return host.WinMain();
}
