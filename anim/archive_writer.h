// Building packed archives: entries compressed by the chosen method, their stored bytes back to
// back, then the directory of 27-byte records and the 14-byte trailer. Used by the packer tool and
// by tests that need archives. Depends on: anim/filesystem.h (record layout), anim/lz_encode.h.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One entry ready to be written: its stored bytes in the given method.
struct PackedEntry {
  std::string name;            // at most 12 characters
  int16_t method = 0;          // kMethodStored, kMethodLzss or kMethodLzari
  int32_t originalLength = 0;  // bytes after decoding
  std::vector<uint8_t> stored;
};

// Compresses bytes with method into an entry named name.
PackedEntry PackEntry(const std::string& name, int16_t method, std::span<const uint8_t> bytes);

// The archive file of the entries. Record i of the directory (counted from the trailer towards the
// start of the file) describes entries[i], so a lookup meets the entries in the given order.
// Returns false with a message when a name is empty or longer than 12 characters or the archive
// would exceed 2 GiB.
bool BuildArchive(const std::vector<PackedEntry>& entries, std::vector<uint8_t>& archive, std::string& error);

// Name of a storage method ("stored", "lzss", "lzari"), or "method N" for another value.
std::string MethodName(int16_t method);
