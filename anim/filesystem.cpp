// The packed archive's directory operations: lookups, accessors and loading of entries
// (see filesystem.h). The decoders are in filesystem_lz.cpp.
#include "anim/filesystem.h"
#include "anim/filesystem_memory.h"

#include <cstring>
#include <new>

#include "platform/os/paths.h"

namespace {

int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int16_t ReadLe16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

ArchiveRecord ParseRecord(const uint8_t* p) {
  ArchiveRecord r;
  std::memcpy(r.name, p, kArchiveNameSize);
  r.location = ReadLe32(p + 13);
  r.length = ReadLe32(p + 17);
  r.originalLength = ReadLe32(p + 21);
  r.method = ReadLe16(p + 25);
  return r;
}

// Compares a record's name with the requested one byte by byte, with regard to case. A stored
// name without its terminator ends at the end of its field.
bool NameEquals(const ArchiveRecord& record, const char* name) {
  if (!name) return false;
  const size_t stored = strnlen(record.name, kArchiveNameSize);
  return std::strlen(name) == stored && std::memcmp(record.name, name, stored) == 0;
}

// Size of an open file, or -1.
long FileSize(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

}  // namespace

CFileSystem::CFileSystem(const char* path) { Select(path); }

CFileSystem::~CFileSystem() = default;

void CFileSystem::Select(const char* path) { archivePath = path ? path : ""; }

bool CFileSystem::ReadRecords() {
  FILE* file = os::OpenFile(archivePath, "rb");
  if (!file) {
    records.clear();
    recordsFrom = os::FileIdentity{};
    return false;
  }
  const os::FileIdentity identity = os::IdentityOf(file);
  if (identity.size >= 0 && identity == recordsFrom) {
    std::fclose(file);
    return recordsRead;
  }
  records.clear();
  bool ok = false;
  const long size = FileSize(file);
  if (size >= kArchiveTrailerSize && std::fseek(file, size - kArchiveTrailerSize, SEEK_SET) == 0 &&
      std::fread(trailer, 1, kArchiveTrailerSize, file) == kArchiveTrailerSize) {
    ok = true;
    // A count larger than the file can hold is cut to the records that fit.
    const int64_t count = ReadLe32(trailer + 10);
    const int64_t fit = (size - kArchiveTrailerSize) / kArchiveRecordSize;
    const int64_t n = count < 0 ? 0 : (count < fit ? count : fit);
    if (n > 0) {
      std::vector<uint8_t> block(static_cast<size_t>(n) * kArchiveRecordSize);
      const long start = size - kArchiveTrailerSize - static_cast<long>(block.size());
      if (std::fseek(file, start, SEEK_SET) == 0 && std::fread(block.data(), 1, block.size(), file) == block.size()) {
        // Record i begins 14 + 27 * (i + 1) bytes before the end: the block holds them backwards.
        records.reserve(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
          records.push_back(ParseRecord(block.data() + (n - 1 - i) * kArchiveRecordSize));
      }
    }
  }
  std::fclose(file);
  recordsFrom = identity;
  recordsRead = ok;
  return ok;
}

int CFileSystem::FindRecord(const std::vector<ArchiveRecord>& list, const char* name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (NameEquals(list[i], name)) return static_cast<int>(i);
  return -1;
}

std::vector<ArchiveRecord> CFileSystem::ReadDirectory() {
  ReadRecords();
  return records;
}

int32_t CFileSystem::Search(const char* name) {
  if (!ReadRecords() || records.empty()) return 0;
  const int found = FindRecord(records, name);
  // Every record read becomes the current one, so a miss leaves the last record of the scan.
  currentRecord = found >= 0 ? records[found] : records.back();
  return found >= 0 ? currentRecord.originalLength : 0;
}

ArchiveRecord CFileSystem::Lookup(const char* name) {
  ReadRecords();
  const int found = FindRecord(records, name);
  return found >= 0 ? records[found] : ArchiveRecord{};
}

int32_t CFileSystem::GetOriginalLength(const char* name) { return Lookup(name).originalLength; }

int32_t CFileSystem::GetLokation(const char* name) { return Lookup(name).location; }

int32_t CFileSystem::GetLength(const char* name) { return Lookup(name).length; }

int16_t CFileSystem::GetCompressionMethod(const char* name) { return Lookup(name).method; }

const char* CFileSystem::pGetFileName(int32_t n) {
  ReadRecords();
  fileName.clear();
  if (n >= 1 && static_cast<size_t>(n) <= records.size()) {
    const ArchiveRecord& record = records[static_cast<size_t>(n) - 1];
    fileName.assign(record.name, strnlen(record.name, kArchiveNameSize));
  }
  return fileName.c_str();
}

FILE* CFileSystem::OpenCurrent() {
  FILE* file = os::OpenFile(archivePath, "rb");
  if (!file) return nullptr;
  const ArchiveRecord& r = currentRecord;
  const long size = FileSize(file);
  // The stored bytes [size - location, size - location + length) must lie inside the file, and
  // the method must be known.
  const bool known = r.method == kMethodStored || r.method == kMethodLzss || r.method == kMethodLzari;
  const bool inside = size > 0 && r.location > 0 && r.location <= size && r.length >= 0 && r.length <= r.location &&
                      r.originalLength >= 0;
  bool ok = known && inside && std::fseek(file, size - r.location, SEEK_SET) == 0;
  // The unpacked length must be one the stored bytes can produce, so a damaged record cannot ask
  // for a huge buffer: a stored entry is copied; an LZSS flag byte and its eight two-byte matches
  // (17 bytes) give at most 144 bytes; an LZARI stream gives at most the length in its header and
  // fewer than 2048 bytes per stored byte (the cheapest symbol costs about 1/72 bit).
  if (ok) {
    const int64_t unpacked = r.originalLength, stored = r.length;
    switch (r.method) {
      case kMethodStored: ok = unpacked <= stored; break;
      case kMethodLzss: ok = unpacked <= (stored / 17 + 1) * 144; break;
      case kMethodLzari: {
        uint8_t header[4];
        ok = stored >= 4 && std::fread(header, 1, 4, file) == 4 && std::fseek(file, -4, SEEK_CUR) == 0;
        const int64_t textSize = ok ? (int64_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3]) : 0;
        ok = ok && unpacked <= textSize && unpacked <= stored * 2048;
        break;
      }
    }
  }
  if (!ok) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

int32_t CFileSystem::DecodeCurrent(FILE* file, uint8_t* buffer) {
  const ArchiveRecord& r = currentRecord;
  switch (r.method) {
    case kMethodStored:
      // A short read leaves the rest of the buffer as it was.
      return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(r.originalLength), file));
    case kMethodLzss: lzss_decompress(file, buffer, r.length, r.originalLength); return outputCount;
    case kMethodLzari: lzari_decompress(file, buffer, r.length, r.originalLength); return outputCount;
    default: return 0;
  }
}

void CFileSystem::LoadIn(uint8_t* buffer) {
  if (!buffer) return;
  if (FILE* file = OpenCurrent()) {
    DecodeCurrent(file, buffer);
    std::fclose(file);
  }
}

int32_t CFileSystem::Load(const char* name) {
  const int32_t n = Search(name);
  if (n <= 0) return 0;
  FILE* file = OpenCurrent();
  if (!file) return 0;
  // The buffer is not zero-filled ahead: the decoder writes it, and only what a damaged entry
  // leaves unwritten at its end is cleared.
  std::unique_ptr<uint8_t[]> buffer = archive_memory::NewBuffer(static_cast<size_t>(n));
  if (buffer) {
    const int32_t written = DecodeCurrent(file, buffer.get());
    const int32_t done = written < 0 ? 0 : (written > n ? n : written);
    std::memset(buffer.get() + done, 0, static_cast<size_t>(n - done));
  }
  std::fclose(file);
  if (!buffer) return 0;
  data = std::move(buffer);
  return n;
}
