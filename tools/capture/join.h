// Joining the parts of a split video: checks from the records the parts carry that they belong
// together (this show, one capture's settings and size, each part once, none missing, their
// frames contiguous), copies their video one after the other without encoding it again and muxes
// the soundtrack once over the whole, as a one-process run would (from the capture's first
// DemoTime, looped, cut to the video's length, placed by sample count).
// Depends on: os paths, part_record.h, soundtrack.h, video_encoder.h.
#pragma once
#include <string>
#include <vector>

namespace capture {

// Runs in the show's folder. Returns the exit status: 0 joined; 2 the parts were refused (the
// reason is said, nothing written); 1 ffmpeg failed (nothing left under the output's name).
int JoinParts(const std::string& encoder, const std::string& output, const std::vector<std::string>& parts,
              bool quiet);

}  // namespace capture
