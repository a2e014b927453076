// Command line of demo-render (see render_options.h).
#include "apps/render_options.h"

#include <algorithm>
#include <charconv>

const char kRenderUsage[] =
    "usage: demo-render [--dir DIR] [--size WxH] (--at T1,T2,... | --from T --to T [--step S]) --out PATTERN\n"
    "       demo-render --help | --version\n"
    "Times are DemoTimes in hundredths of a second; %d in PATTERN is replaced by the time.\n";

namespace {

bool ParseInt(const std::string& text, int32_t* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* options, std::string* error) {
  bool haveAt = false, haveFrom = false, haveTo = false;
  int32_t from = 0, to = 0, step = 1;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i + 1 >= args.size()) {
      *error = "missing value after " + arg;
      return false;
    }
    const std::string& value = args[++i];
    if (arg == "--dir") {
      options->dir = value;
    } else if (arg == "--size") {
      const size_t x = value.find('x');
      int32_t w = 0, h = 0;
      if (x == std::string::npos || !ParseInt(value.substr(0, x), &w) || !ParseInt(value.substr(x + 1), &h) ||
          w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        *error = "bad size " + value;
        return false;
      }
      options->width = w;
      options->height = h;
    } else if (arg == "--at") {
      haveAt = true;
      size_t start = 0;
      while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        int32_t t = 0;
        if (!ParseInt(value.substr(start, comma - start), &t)) {
          *error = "bad time list " + value;
          return false;
        }
        options->times.push_back(t);
        start = comma + 1;
      }
    } else if (arg == "--from") {
      haveFrom = ParseInt(value, &from);
      if (!haveFrom) {
        *error = "bad time " + value;
        return false;
      }
    } else if (arg == "--to") {
      haveTo = ParseInt(value, &to);
      if (!haveTo) {
        *error = "bad time " + value;
        return false;
      }
    } else if (arg == "--step") {
      if (!ParseInt(value, &step) || step <= 0) {
        *error = "bad step " + value;
        return false;
      }
    } else if (arg == "--out") {
      options->outPattern = value;
    } else {
      *error = "unknown argument " + arg;
      return false;
    }
  }
  if (haveAt == (haveFrom || haveTo) || haveFrom != haveTo) {
    *error = "give either --at or both --from and --to";
    return false;
  }
  if (haveFrom) {
    if (to < from) {
      *error = "--to is before --from";
      return false;
    }
    for (int64_t t = from; t <= to; t += step) options->times.push_back(static_cast<int32_t>(t));
  }
  if (options->outPattern.empty()) {
    *error = "missing --out";
    return false;
  }
  std::sort(options->times.begin(), options->times.end());
  return true;
}

std::string FrameFileName(const std::string& pattern, int32_t time) {
  std::string name;
  const std::string number = std::to_string(time);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
      name += number;
      ++i;
    } else {
      name += pattern[i];
    }
  }
  return name;
}
