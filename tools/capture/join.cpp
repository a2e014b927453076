// Joining the parts of a split video (see join.h).
#include "tools/capture/join.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/os/paths.h"
#include "tools/capture/part_record.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/video_encoder.h"

namespace capture {

namespace {

int Refuse(int status, const std::string& message) {
  std::fprintf(stderr, "demo-render: %s\n", message.c_str());
  return status;
}

}  // namespace

int JoinParts(const std::string& encoder, const std::string& output, const std::vector<std::string>& parts,
              bool quiet) {
  const std::string show = FileHash(os::ResolvePath("demo.ini"));
  if (show.empty()) return Refuse(1, "no demo.ini in the show folder");
  std::vector<std::pair<PartRecord, std::string>> records;
  for (const std::string& file : parts) {
    PartRecord record;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec) || !record.Parse(ReadComment(encoder, file)))
      return Refuse(2, file + " is not a part written by demo-render --part");
    if (record.show != show) return Refuse(2, file + " is a part of another show (or of an older script)");
    if (!records.empty() && !record.SameCapture(records.front().first))
      return Refuse(2, file + " was captured with other settings than " + records.front().second + " (" +
                           record.Text() + " against " + records.front().first.Text() + ")");
    records.emplace_back(record, file);
  }
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first.part < b.first.part; });
  const PartRecord& whole = records.front().first;
  for (size_t i = 0; i < records.size(); ++i) {
    const PartRecord& r = records[i].first;
    if (i > 0 && r.part == records[i - 1].first.part)
      return Refuse(2, "part " + std::to_string(r.part) + " is given twice: " + records[i - 1].second + " and " +
                           records[i].second);
    if (r.part != static_cast<int>(i)) return Refuse(2, "part " + std::to_string(i) + " of " + std::to_string(whole.parts) + " is missing");
    if (r.first != (i == 0 ? 0 : records[i - 1].first.end))
      return Refuse(2, records[i].second + " does not start where the part before it ends");
  }
  if (static_cast<int>(records.size()) != whole.parts || records.back().first.end != whole.count)
    return Refuse(2, "part " + std::to_string(records.size()) + " of " + std::to_string(whole.parts) + " is missing");
  const VideoContainer* container = FindContainer(output);
  if (!container || whole.codec != container->videoCodec)
    return Refuse(2, "the parts hold " + whole.codec + " video, which " + output + " cannot hold (use " +
                         (whole.codec == "libx264" ? ".mp4, .mkv or .mov" : ".webm") + ")");
  std::string error;
  if (!CheckVideoOutput(output, &error)) return Refuse(2, error);

  VideoSettings settings;
  settings.output = output;
  settings.width = whole.width;
  settings.height = whole.height;
  settings.fps = whole.fps;
  settings.frames = whole.count;
  for (const auto& record : records) settings.parts.push_back(std::filesystem::absolute(record.second).string());
  // The soundtrack is read as a play reads it: from the show folder, and only from there.
  std::error_code ec;
  os::SetShowFolder(std::filesystem::current_path(ec).string());
  settings.audio = ShowSoundtrack(quiet);
  os::SetShowFolder("");
  settings.audioFrom = whole.from;
  VideoEncoder join;
  if (!join.Start(encoder, settings, &error) || !join.Finish(&error)) return Refuse(1, error);
  return 0;
}

}  // namespace capture
