// Command line of demo-render (see command_line.h).
#include "apps/render/command_line.h"

#include <algorithm>
#include <cstdint>

#include "tools/capture/frame_pattern.h"
#include "tools/capture/frame_writer.h"
#include "tools/capture/time_rule.h"
#include "tools/capture/video_encoder.h"

const frontend::Program kRenderProgram = {
    "demo-render",
    "usage: demo-render [--dir DIR] [--size WxH] [--supersample K] [--no-overlay] [--quiet]\n"
    "         --video OUT.mp4|.mkv|.webm|.mov [--fps N] [--from T] [--to T] [--crf Q] [--preset P]\n"
    "         [--part K/N | --parts N --part-index-from-env VAR] [--preroll T]\n"
    "       demo-render [--dir DIR] [--quiet] --join OUT PART...\n"
    "       demo-render ... (--at T1,T2,... | --from T --to T [--step S | --fps N]) --out PATTERN.png|.jpg [--sequence]\n"
    "       demo-render --help | --version\n"
    "Times are DemoTimes in hundredths of a second; PATTERN takes %d, %05d and %%.\n"};

namespace {

// A time: a whole number of hundredths from 0 to the clock's limit.
bool ParseTime(const std::string& text, int32_t* value, std::string* error) {
  if (frontend::ReadNumber(text, value) && *value >= 0 && *value <= capture::RenderRequest::kMaxTime) return true;
  *error = "bad time " + text + " (times are whole hundredths of a second, 0 to " +
           std::to_string(capture::RenderRequest::kMaxTime) + ")";
  return false;
}

// An option whose value is a time.
frontend::Option Time(const char* name, int32_t* to, bool* given = nullptr) {
  return {{name}, "a time in hundredths", [=](const std::string& text, std::string* error) {
            if (given) *given = true;
            return ParseTime(text, to, error);
          }};
}

}  // namespace

bool ParseRenderOptions(const std::vector<std::string>& args, capture::RenderRequest* options, std::string* error) {
  constexpr int32_t kMax = INT32_MAX;
  const std::vector<frontend::Option> table = {
      frontend::Text({"--dir"}, "a show folder", &options->dir),
      {{"--size"}, "WxH", [&](const std::string& value, std::string* why) {
         const size_t x = value.find('x');
         int32_t w = 0, h = 0;
         if (x == std::string::npos || !frontend::ReadNumber(value.substr(0, x), &w) ||
             !frontend::ReadNumber(value.substr(x + 1), &h) || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
           *why = "bad size " + value;
           return false;
         }
         options->width = w;
         options->height = h;
         return true;
       }},
      frontend::Number({"--supersample"}, "1 to 4", &options->supersample, 1, 4, "bad --supersample", " (1 to 4)"),
      {{"--at"}, "times T1,T2,...", [&](const std::string& value, std::string* why) {
         for (size_t start = 0; start <= value.size();) {
           const size_t comma = std::min(value.find(',', start), value.size());
           int32_t t = 0;
           if (!ParseTime(value.substr(start, comma - start), &t, why)) return false;
           options->at.push_back(t);
           start = comma + 1;
         }
         return true;
       }},
      Time("--from", &options->from, &options->haveFrom),
      Time("--to", &options->to, &options->haveTo),
      Time("--preroll", &options->preroll),
      frontend::Number({"--step"}, "hundredths between frames", &options->step, 1, kMax, "bad step"),
      frontend::Number({"--fps"}, "frames per second", &options->fps, 1, 1000, "bad frame rate", " (1 to 1000)"),
      frontend::Number({"--crf"}, "a quality", &options->crf, 0, kMax, "bad --crf"),
      {{"--preset"}, "an x264 preset", [&](const std::string& value, std::string* why) {
         if (capture::IsPreset(value)) {
           options->preset = value;
           return true;
         }
         std::string names;
         for (const char* preset : capture::kPresets) names += (names.empty() ? "" : ", ") + std::string(preset);
         *why = "bad --preset " + value + " (" + names + ")";
         return false;
       }},
      {{"--part"}, "K/N", [&](const std::string& value, std::string* why) {
         const size_t slash = value.find('/');
         if (slash == std::string::npos || !frontend::ReadNumber(value.substr(0, slash), &options->part) ||
             !frontend::ReadNumber(value.substr(slash + 1), &options->parts) || options->parts < 1 ||
             options->part < 0 || options->part >= options->parts) {
           *why = "bad --part " + value + " (K/N: part K, from 0, of N)";
           return false;
         }
         return true;
       }},
      frontend::Number({"--parts"}, "a number of parts", &options->parts, 1, kMax, "bad --parts"),
      frontend::Text({"--part-index-from-env"}, "an environment variable", &options->partIndexVariable),
      frontend::Text({"--out"}, "a file name pattern", &options->outPattern),
      frontend::Text({"--video"}, "a video file", &options->video),
      frontend::Flag({"--sequence"}, &options->sequence),
      frontend::Flag({"--quiet"}, &options->quiet),
      frontend::Flag({"--no-overlay"}, &options->noOverlay),
      // The video, then every part: the rest of the command line.
      {{"--join"}, nullptr, nullptr, true},
  };
  frontend::Parsed parsed;
  if (!frontend::Parse(table, args, &parsed, error)) return false;
  const bool join = std::find(parsed.given.begin(), parsed.given.end(), "--join") != parsed.given.end();
  if (join) {
    if (parsed.operands.size() < 2) {
      *error = "--join needs the video and at least one part";
      return false;
    }
    options->join = parsed.operands[0];
    options->joinParts.assign(parsed.operands.begin() + 1, parsed.operands.end());
  } else if (!parsed.operands.empty()) {
    *error = "unknown argument " + parsed.operands[0];
    return false;
  }

  if (join) {
    // Every setting comes from the parts themselves.
    for (const std::string& given : parsed.given) {
      if (given != "--dir" && given != "--quiet" && given != "--join") {
        *error = "--join takes only --dir and --quiet besides the video and its parts, not " + given;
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
