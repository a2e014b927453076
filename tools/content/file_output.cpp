// Whole-file output (see file_output.h).
#include "tools/content/file_output.h"

#include <cstdio>

namespace content {

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace content
