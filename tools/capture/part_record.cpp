// What a part of a split video records about itself (see part_record.h).
#include "tools/capture/part_record.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace capture {

namespace {

// The line as written and as read back (the same words; reading bounds every string).
constexpr const char kWritten[] =
    "demo-render part %d/%d frames %" PRId64 "-%" PRId64 "/%" PRId64
    " show %s from %d to %d fps %d size %dx%d supersample %d overlay %d crf %d preset %s codec %s";
constexpr const char kRead[] =
    "demo-render part %d/%d frames %" SCNd64 "-%" SCNd64 "/%" SCNd64
    " show %16s from %d to %d fps %d size %dx%d supersample %d overlay %d crf %d preset %15s codec %15s";

}  // namespace

std::string PartRecord::Text() const {
  char text[512];
  std::snprintf(text, sizeof text, kWritten, part, parts, first, end, count, show.c_str(), from, to, fps, width, height,
                samples, overlay ? 1 : 0, crf, preset.empty() ? "-" : preset.c_str(), codec.c_str());
  return text;
}

bool PartRecord::Parse(const std::string& text) {
  char hash[17] = {}, presetName[16] = {}, codecName[16] = {};
  int overlayFlag = 0;
  const int read = std::sscanf(text.c_str(), kRead, &part, &parts, &first, &end, &count, hash, &from, &to, &fps,
                               &width, &height, &samples, &overlayFlag, &crf, presetName, codecName);
  if (read != 16 || parts < 1 || part < 0 || part >= parts || first < 0 || end <= first || end > count || fps < 1)
    return false;
  show = hash;
  overlay = overlayFlag != 0;
  preset = std::string(presetName) == "-" ? "" : presetName;
  codec = codecName;
  return true;
}

bool PartRecord::SameCapture(const PartRecord& o) const {
  return parts == o.parts && count == o.count && show == o.show && from == o.from && to == o.to && fps == o.fps &&
         width == o.width && height == o.height && samples == o.samples && overlay == o.overlay && crf == o.crf &&
         preset == o.preset && codec == o.codec;
}

std::string FileHash(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  uint64_t hash = 14695981039346656037ull;
  for (auto it = std::istreambuf_iterator<char>(file); it != std::istreambuf_iterator<char>(); ++it) {
    hash ^= static_cast<uint8_t>(*it);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, hash);
  return text;
}

}  // namespace capture
