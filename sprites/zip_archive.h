// Read access to the password-protected image archive (demo.bin): open by path with a password,
// find an entry by name without regard to ASCII case, read its uncompressed size, extract it whole
// into memory, close. Entries are stored or deflated; encrypted ones use the traditional PKWARE
// scheme. A damaged archive or a wrong password gives a failure, never a partial entry. Opening
// walks the central directory once into an index of names; the archive sprites of a show share
// one open archive (OpenShared), so start-up grows with the number of images, not its square.
// Depends on: minizip (unzip.h), platform/os (paths, the entry-size setting).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/os/settings.h"

class ZipArchive {
 public:
  // An entry found by Find: its number in the central directory, where its record is, and its
  // uncompressed size as the directory gives it.
  struct Entry {
    uint64_t index = 0;
    uint64_t uncompressedSize = 0;
    uint64_t directoryOffset = 0;
    uint64_t compressedSize = 0;  // stored bytes, the cipher header included
    uint16_t method = 0;          // 0 stored, 8 deflated
    bool encrypted = false;
  };

  // Longest entry name that can be found.
  static constexpr size_t kMaxName = 255;
  // Largest entry extracted, the setting DEMO_MAX_ENTRY_BYTES: bigger sizes are refused.
  static uint64_t MaxEntrySize() { return os::MaxEntryBytes(); }

  // Opens the archive named as in the script (resolved through os::ResolvePath); the password
  // serves every encrypted entry. Null when the file is missing or is not a ZIP archive.
  static std::unique_ptr<ZipArchive> Open(const std::string& path, const std::string& password);
  // The same, shared: while the file is unchanged (same file, size and modification time), every
  // call for the same path and password gets the archive opened by the first, directory and all.
  // The last few archives opened this way stay open for the process. Safe on any thread.
  static std::shared_ptr<ZipArchive> OpenShared(const std::string& path, const std::string& password);
  // Closes the archive.
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // The first entry of the central directory whose stored name equals name as a whole, ASCII
  // letters compared without regard to case, looked up in the index made at opening. Names longer
  // than kMaxName characters are never found.
  std::optional<Entry> Find(const char* name) const;

  // Whether the entry's stored bytes can unpack to its uncompressed size within MaxEntrySize: a
  // stored entry keeps its size, deflate gives at most 1032 bytes for one and needs at least a
  // thousandth of what it gives. Callers check this before they allocate; Extract checks it too.
  static bool SizesPlausible(const Entry& entry);

  // Extracts the whole entry into buffer, which holds exactly entry.uncompressedSize bytes.
  // False, with the buffer's contents meaningless, when the entry is damaged, has the wrong
  // password (CRC mismatch), uses an unknown method or is not exactly that size.
  bool Extract(const Entry& entry, void* buffer, size_t size);
  // Whether the last failed Extract on this thread failed on the password: the encryption
  // header's check byte did not match.
  bool WrongPassword() const;

 private:
  ZipArchive(void* handle, std::string password);
  // Walks the central directory once: the first entry of every name, by its lower-cased name. A
  // directory damaged part way keeps the entries before the damage, as a walk per lookup would.
  void IndexDirectory();

  void* handle_;  // minizip's unzFile
  std::string password_;
  std::unordered_map<std::string, Entry> index_;
  std::mutex extracting_;  // one Extract at a time uses the handle
};
