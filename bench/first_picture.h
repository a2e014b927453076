// The start-up measure the show benchmarks share: the time from creating a headless host on a show
// folder to its first presented picture.
#pragma once
#include <filesystem>

namespace benchshow {

// Seconds from the host's creation to its first presented picture (the load screen when the show
// has one, else the first frame), for the show in dir; below 0 when start-up failed.
double TimeToFirstPicture(const std::filesystem::path& dir);

}  // namespace benchshow
