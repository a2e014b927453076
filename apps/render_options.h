// Command line of demo-render: the show folder, the back-buffer size, the times to render and
// the output pattern.
// Depends on nothing but the standard library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RenderOptions {
  std::string dir = ".";
  int width = 0;  // 0: the script's size
  int height = 0;
  std::vector<int32_t> times;  // ascending DemoTimes, hundredths of a second
  std::string outPattern;      // "%d" is replaced by the time
};

// Parses the arguments (without the program name). Returns false with a reason in error.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* options, std::string* error);

// The output file name for a time: every "%d" of the pattern replaced by the time.
std::string FrameFileName(const std::string& pattern, int32_t time);

extern const char kRenderUsage[];
