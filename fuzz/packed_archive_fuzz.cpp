// The packed archive: its directory, then every record loaded through its decoder (stored, LZSS,
// LZARI), the archive held as an in-memory file.
#include <cstddef>
#include <cstdint>

#include "anim/filesystem.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::MemoryFile(data, size);
  CFileSystem archive(path.c_str());
  const std::vector<ArchiveRecord> records = archive.ReadDirectory();
  for (size_t i = 0; i < records.size() && i < 64; ++i) archive.Load(records[i].name);
  return 0;
}
