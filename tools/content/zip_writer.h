// Writing ZIP archives like the image archive demo.bin: each entry deflated (or stored) and, when
// a password is given, protected with the traditional PKWARE encryption. Used by the demo-mkbin
// tool and by the tests that need archives.
// Depends on: minizip (zip.h), zlib.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ziptool {

struct Entry {
  Entry() = default;
  Entry(std::string entryName, std::vector<uint8_t> bytes, bool keepStored = false)
      : name(std::move(entryName)), data(std::move(bytes)), stored(keepStored) {}

  std::string name;           // the name stored in the archive, exactly as given
  std::vector<uint8_t> data;  // the entry's bytes
  bool stored = false;        // true: kept as is; false: deflated
  std::optional<std::string> password;  // this entry's own password, in place of the archive's
};

// Writes the entries, in order, into a new archive at path, each encrypted with its own password
// or else the given one. An empty password leaves an entry unencrypted. Returns false (and says why in error, when given) if the archive cannot be written.
bool WriteArchive(const std::string& path, const std::vector<Entry>& entries, const std::string& password,
                  std::string* error = nullptr);

}  // namespace ziptool
