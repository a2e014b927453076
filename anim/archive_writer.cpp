// Building packed archives (see archive_writer.h).
#include "anim/archive_writer.h"

#include <cstring>
#include <limits>

#include "anim/filesystem.h"
#include "anim/lz_encode.h"

namespace {

// The 10 trailer bytes the reader does not interpret: a signature of this writer.
constexpr char kTrailerSignature[10] = {'D', 'E', 'M', 'O', 'P', 'A', 'C', 'K', 1, 0};

// Lowest byte first: 0x01020304 is written as 04 03 02 01.
void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutLe16(std::vector<uint8_t>& out, int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  out.push_back(static_cast<uint8_t>(u));
  out.push_back(static_cast<uint8_t>(u >> 8));
}

}  // namespace

// A method other than lzss or lzari stores the bytes as given but keeps the method value, so the
// record carries it unchanged.
PackedEntry PackEntry(const std::string& name, int16_t method, std::span<const uint8_t> bytes) {
  PackedEntry entry;
  entry.name = name;
  entry.method = method;
  entry.originalLength = static_cast<int32_t>(bytes.size());
  switch (method) {
    case kMethodLzss: entry.stored = lz::EncodeLzss(bytes); break;
    case kMethodLzari: entry.stored = lz::EncodeLzari(bytes); break;
    default: entry.stored.assign(bytes.begin(), bytes.end()); break;
  }
  return entry;
}

bool BuildArchive(const std::vector<PackedEntry>& entries, std::vector<uint8_t>& archive, std::string& error) {
  // Every name is checked and the size summed before archive is touched, so on failure the output
  // vector is left as it was.
  uint64_t total = kArchiveTrailerSize;
  for (const PackedEntry& e : entries) {
    if (e.name.empty() || e.name.size() > kArchiveNameSize - 1) {
      error = "entry name \"" + e.name + "\" must have 1 to 12 characters";
      return false;
    }
    // e.g. two entries of 10 and 20 stored bytes: 14 + (10 + 27) + (20 + 27) = 98 bytes.
    total += e.stored.size() + kArchiveRecordSize;
  }
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    error = "archive would exceed 2 GiB";
    return false;
  }
  archive.clear();
  archive.reserve(static_cast<size_t>(total));
  std::vector<int64_t> offsets;
  for (const PackedEntry& e : entries) {
    offsets.push_back(static_cast<int64_t>(archive.size()));
    archive.insert(archive.end(), e.stored.begin(), e.stored.end());
  }
  // Record 0 sits directly before the trailer, so the directory is written last entry first.
  for (size_t k = entries.size(); k-- > 0;) {
    const PackedEntry& e = entries[k];
    char name[kArchiveNameSize] = {};
    // The zeroed buffer pads a short name, and the length check left room for at least one
    // terminating zero.
    std::memcpy(name, e.name.data(), e.name.size());
    archive.insert(archive.end(), name, name + kArchiveNameSize);
    // Each record holds the distance from the end of the file back to its entry's first byte: in
    // the example above 98 - 0 = 98 for the first entry and 98 - 10 = 88 for the second.
    PutLe32(archive, static_cast<int32_t>(static_cast<int64_t>(total) - offsets[k]));
    PutLe32(archive, static_cast<int32_t>(e.stored.size()));
    PutLe32(archive, e.originalLength);
    PutLe16(archive, e.method);
  }
  archive.insert(archive.end(), kTrailerSignature, kTrailerSignature + sizeof kTrailerSignature);
  // The entry count is the last field of the trailer, after the signature.
  PutLe32(archive, static_cast<int32_t>(entries.size()));
  return true;
}

std::string MethodName(int16_t method) {
  switch (method) {
    case kMethodStored: return "stored";
    case kMethodLzss: return "lzss";
    case kMethodLzari: return "lzari";
    default: return "method " + std::to_string(method);
  }
}
