// The image archive reader with its cipher: every entry of an in-memory ZIP found by name and
// extracted with the default password.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sprites/zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::MemoryFile(data, size);
  std::unique_ptr<ZipArchive> archive = ZipArchive::Open(path, "q7ubexo");
  if (!archive) return 0;
  for (const char* name : {"back.jpg", "tile.png", "a", "BACK.JPG"}) {
    const std::optional<ZipArchive::Entry> entry = archive->Find(name);
    if (!entry || entry->uncompressedSize > (uint64_t{16} << 20)) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(entry->uncompressedSize));
    archive->Extract(*entry, bytes.data(), bytes.size());
  }
  return 0;
}
