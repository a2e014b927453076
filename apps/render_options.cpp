// Command line of demo-render (see render_options.h).
#include "apps/render_options.h"

#include <algorithm>
#include <charconv>

#include "tools/capture/frame_pattern.h"
#include "tools/capture/frame_writer.h"
#include "tools/capture/time_rule.h"
#include "tools/capture/video_encoder.h"

const char kRenderUsage[] =
    "usage: demo-render [--dir DIR] [--size WxH] [--supersample K] [--no-overlay] [--quiet]\n"
    "         --video OUT.mp4|.mkv|.webm|.mov [--fps N] [--from T] [--to T] [--crf Q] [--preset P]\n"
    "         [--part K/N | --parts N --part-index-from-env VAR] [--preroll T]\n"
    "       demo-render [--dir DIR] [--quiet] --join OUT PART...\n"
    "       demo-render ... (--at T1,T2,... | --from T --to T [--step S | --fps N]) --out PATTERN.png|.jpg [--sequence]\n"
    "       demo-render --help | --version\n"
    "Times are DemoTimes in hundredths of a second; PATTERN takes %d, %05d and %%.\n";

namespace {

bool ParseInt(const std::string& text, int32_t* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// A time: a whole number of hundredths from 0 to the clock's limit.
bool ParseTime(const std::string& text, int32_t* value, std::string* error) {
  if (ParseInt(text, value) && *value >= 0 && *value <= RenderOptions::kMaxTime) return true;
  *error = "bad time " + text + " (times are whole hundredths of a second, 0 to " +
           std::to_string(RenderOptions::kMaxTime) + ")";
  return false;
}

}  // namespace

bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* options, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--join") {
      // The video, then every part: the rest of the command line.
      if (i + 2 >= args.size()) {
        *error = "--join needs the video and at least one part";
        return false;
      }
      options->join = args[i + 1];
      options->joinParts.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 2, args.end());
      break;
    }
    if (arg == "--sequence" || arg == "--quiet" || arg == "--no-overlay") {
      (arg == "--sequence" ? options->sequence : arg == "--quiet" ? options->quiet : options->noOverlay) = true;
      continue;
    }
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
    } else if (arg == "--supersample") {
      if (!ParseInt(value, &options->supersample) || options->supersample < 1 || options->supersample > 4) {
        *error = "bad --supersample " + value + " (1 to 4)";
        return false;
      }
    } else if (arg == "--at") {
      size_t start = 0;
      while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        int32_t t = 0;
        if (!ParseTime(value.substr(start, comma - start), &t, error)) return false;
        options->at.push_back(t);
        start = comma + 1;
      }
    } else if (arg == "--from") {
      if (!ParseTime(value, &options->from, error)) return false;
      options->haveFrom = true;
    } else if (arg == "--to") {
      if (!ParseTime(value, &options->to, error)) return false;
      options->haveTo = true;
    } else if (arg == "--step") {
      if (!ParseInt(value, &options->step) || options->step <= 0) {
        *error = "bad step " + value;
        return false;
      }
    } else if (arg == "--fps") {
      if (!ParseInt(value, &options->fps) || options->fps <= 0 || options->fps > 1000) {
        *error = "bad frame rate " + value + " (1 to 1000)";
        return false;
      }
    } else if (arg == "--crf") {
      if (!ParseInt(value, &options->crf) || options->crf < 0) {
        *error = "bad --crf " + value;
        return false;
      }
    } else if (arg == "--preset") {
      if (!capture::IsPreset(value)) {
        std::string names;
        for (const char* preset : capture::kPresets) names += (names.empty() ? "" : ", ") + std::string(preset);
        *error = "bad --preset " + value + " (" + names + ")";
        return false;
      }
      options->preset = value;
    } else if (arg == "--part") {
      const size_t slash = value.find('/');
      if (slash == std::string::npos || !ParseInt(value.substr(0, slash), &options->part) ||
          !ParseInt(value.substr(slash + 1), &options->parts) || options->parts < 1 || options->part < 0 ||
          options->part >= options->parts) {
        *error = "bad --part " + value + " (K/N: part K, from 0, of N)";
        return false;
      }
    } else if (arg == "--parts") {
      if (!ParseInt(value, &options->parts) || options->parts < 1) {
        *error = "bad --parts " + value;
        return false;
      }
    } else if (arg == "--part-index-from-env") {
      options->partIndexVariable = value;
    } else if (arg == "--preroll") {
      if (!ParseTime(value, &options->preroll, error)) return false;
    } else if (arg == "--out") {
      options->outPattern = value;
    } else if (arg == "--video") {
      options->video = value;
    } else {
      *error = "unknown argument " + arg;
      return false;
    }
  }

  if (!options->join.empty()) {
    // Every setting comes from the parts themselves.
    for (size_t i = 0; i < args.size() && args[i] != "--join"; ++i) {
      if (args[i] == "--dir") {
        ++i;
      } else if (args[i] != "--quiet") {
        *error = "--join takes only --dir and --quiet besides the video and its parts, not " + args[i];
        return false;
      }
    }
    if (!capture::FindContainer(options->join)) {
      *error = "unknown video type " + options->join + " (use " + capture::ContainerList() + ")";
      return false;
    }
    return true;
  }
  const bool video = !options->video.empty();
  if (!options->partIndexVariable.empty() && (options->part >= 0 || options->parts == 0)) {
    *error = "--part-index-from-env goes with --parts N, not --part";
    return false;
  }
  if (options->parts > 0 && options->part < 0 && options->partIndexVariable.empty()) {
    *error = "--parts needs --part-index-from-env";
    return false;
  }
  if ((options->parts > 0 || options->preroll >= 0) && !video) {
    *error = "--part, --parts and --preroll are for --video";
    return false;
  }
  if (options->preroll >= 0 && options->parts == 0) {
    *error = "--preroll goes with --part";
    return false;
  }
  if (video == !options->outPattern.empty()) {
    *error = "give either --video or --out";
    return false;
  }
  if (options->haveFrom && options->haveTo && options->to <= options->from &&
      (video || options->to < options->from)) {
    *error = "--to is before --from";
    return false;
  }
  if (options->step > 0 && options->fps > 0) {
    *error = "give either --step or --fps";
    return false;
  }
  if (video) {
    const capture::VideoContainer* container = capture::FindContainer(options->video);
    if (!container) {
      *error = "unknown video type " + options->video + " (use " + capture::ContainerList() + ")";
      return false;
    }
    if (options->crf > container->maxCrf) {
      *error = "bad --crf " + std::to_string(options->crf) + " (0 to " + std::to_string(container->maxCrf) + ")";
      return false;
    }
    if (!options->preset.empty() && std::string(container->videoCodec) != "libx264") {
      *error = "--preset is for H.264 videos (.mp4, .mkv, .mov), not " + options->video;
      return false;
    }
    if (!options->at.empty() || options->step > 0 || options->sequence) {
      *error = "--at, --step and --sequence are for frame files, not --video";
      return false;
    }
    return true;
  }

  if (options->crf >= 0 || !options->preset.empty()) {
    *error = "--crf and --preset are for --video";
    return false;
  }
  if (!options->at.empty() == (options->haveFrom || options->haveTo) || options->haveFrom != options->haveTo) {
    *error = "give either --at or both --from and --to";
    return false;
  }
  if (!options->at.empty() && (options->step > 0 || options->fps > 0)) {
    *error = "--step and --fps go with --from and --to, not --at";
    return false;
  }
  capture::FramePattern pattern;
  if (!pattern.Parse(options->outPattern, error)) return false;
  if (capture::FrameFileTypeOf(options->outPattern) == capture::FrameFileType::Unknown) {
    *error = "unknown image type " + options->outPattern + " (use .png or .jpg)";
    return false;
  }
  return true;
}

bool TakePartIndex(const char* value, RenderOptions* options, std::string* error) {
  if (options->partIndexVariable.empty()) return true;
  int32_t index = -1;
  if (value && ParseInt(value, &index) && index >= 0 && index < options->parts) {
    options->part = index;
    return true;
  }
  *error = options->partIndexVariable + (value ? std::string(" is ") + value : std::string(" is not set")) +
           ", not a part index from 0 to " + std::to_string(options->parts - 1);
  return false;
}

std::vector<int32_t> FrameTimes(const RenderOptions& options, int32_t showEnd, std::string* error) {
  std::vector<int32_t> times = options.at;
  auto tooMany = [&](int64_t count) {
    if (count <= RenderOptions::kMaxFrames) return false;
    *error = std::to_string(count) + " frames are too many (at most " + std::to_string(RenderOptions::kMaxFrames) + ")";
    return true;
  };
  if (!options.video.empty() || options.fps > 0) {
    const int fps = options.fps > 0 ? options.fps : RenderOptions::kDefaultFps;
    const int32_t to = options.haveTo ? options.to : showEnd;
    const int64_t count = capture::FrameCount(options.from, to, fps);
    if (tooMany(count)) return {};
    for (int64_t i = 0; i < count; ++i) times.push_back(capture::FrameTime(options.from, fps, i));
    if (times.empty()) {
      *error = "no frames between " + std::to_string(options.from) + " and " + std::to_string(to);
      return {};
    }
    return times;
  }
  if (options.haveFrom) {
    const int32_t step = options.step > 0 ? options.step : 1;
    if (tooMany((int64_t{options.to} - options.from) / step + 1)) return {};
    for (int64_t t = options.from; t <= options.to; t += step) times.push_back(static_cast<int32_t>(t));
  }
  std::sort(times.begin(), times.end());
  capture::FramePattern pattern;
  if (times.size() > 1 && pattern.Parse(options.outPattern, error) && !pattern.Numbered()) {
    *error = "output pattern " + options.outPattern + " has no %d but there are " + std::to_string(times.size()) +
             " frames";
    return {};
  }
  return times;
}
