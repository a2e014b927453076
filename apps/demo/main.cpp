// demo: plays the show described by demo.ini in a window, checks it for its author, or lists its
// elements by time.
// Exit status: 0 after the show; 1 when start-up failed or the check found a problem; 2 for bad
// arguments.
#include <cstdio>
#include <filesystem>
#include <vector>

#include "apps/demo/command_line.h"
#include "host/host.h"
#include "host/timeline.h"
#include "platform/os/dialogs.h"
#include "platform/os/heap.h"
#include "script/diagnostics.h"
#include "script/element.h"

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
  if (started) {
    script::CheckElementTimes(host.show->Elements(), host.settings.EndTime);
    host.RenderFrame();
  }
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

// The show's elements by time, built headless as a check builds it (nothing is drawn): a table on
// stdout, or a picture written to svgFile.
int Timeline(const std::string& svgFile) {
  os::SetHeadlessMessages(true);
  Host host(HostOptions::Offline(nullptr));
  if (!host.StartUp()) {
    std::fprintf(stderr, "demo --timeline: the show cannot start\n");
    return 1;
  }
  const script::Elements elements = host.show->Elements();
  const int32_t endTime = host.settings.EndTime;
  host.Shutdown();
  if (svgFile.empty()) {
    std::fputs(TimelineTable(elements).c_str(), stdout);
    return 0;
  }
  const std::string svg = TimelineSvg(elements, endTime);
  FILE* file = std::fopen(svgFile.c_str(), "wb");
  const bool written = file && std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  if (file && std::fclose(file) != 0) return 1;
  if (!written) {
    std::fprintf(stderr, "demo --timeline: cannot write %s\n", svgFile.c_str());
    return 1;
  }
  std::fprintf(stderr, "demo --timeline: %zu elements drawn into %s\n", elements.size(), svgFile.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  os::ConfigureHeap();
  DemoOptions options;
  if (std::optional<int> status = frontend::Read(kDemoProgram, argc, argv, ParseDemoOptions, &options)) return *status;
  // The picture's file is named from where the program was started.
  if (!options.timelineSvg.empty()) options.timelineSvg = std::filesystem::absolute(options.timelineSvg).string();
  if (!options.dir.empty()) {
    std::error_code ec;
    std::filesystem::current_path(options.dir, ec);
    if (ec) {
      std::fprintf(stderr, "demo: cannot enter the show folder %s: %s\n", options.dir.c_str(), ec.message().c_str());
      return 1;
    }
  }
  if (options.check) return Check();
  if (options.timeline) return Timeline(options.timelineSvg);

  HostOptions hostOptions;
  hostOptions.startTime = options.startTime;
  if (options.watch) hostOptions.watch = HostOptions::Watch::kAlways;
  Host host(hostOptions);
  return host.WinMain();
}
