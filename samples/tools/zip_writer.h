// Writing ZIP archives like the image archive demo.bin: each entry deflated (or stored) and, when
// a password is given, protected with the traditional PKWARE encryption. Used by the demo-mkbin
// tool and by the tests that need archives.
// Depends on: minizip (zip.h), zlib.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ziptool {

struct Entry {
  std::string name;           // the name stored in the archive, exactly as given
  std::vector<uint8_t> data;  // the entry's bytes
  bool stored = false;        // true: kept as is; false: deflated
};

// Writes the entries, in order, into a new archive at path. An empty password leaves them
// unencrypted. Returns false (and says why in error, when given) if the archive cannot be written.
bool WriteArchive(const std::string& path, const std::vector<Entry>& entries, const std::string& password,
                  std::string* error = nullptr);

}  // namespace ziptool
