// Whole-file output for the content writers: a file made anew with the given bytes, its close
// checked, so a full disc or a missing folder is reported rather than leaving a short file.
// Depends on the standard library only.
#pragma once
#include <cstddef>
#include <string>

namespace content {

// Writes size bytes from data as the file at path (replacing it). False when the file cannot be
// made, written or closed.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

}  // namespace content
