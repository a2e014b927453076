// The packer's commands (see pack.h): create, list, extract and anim.
#include "tools/pack/pack.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <set>

#include "anim/archive_writer.h"
#include "anim/event_format.h"
#include "anim/filesystem.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"

namespace pack {

namespace {

// Every file error pairs kExitFileError with a message that starts with the file name, such as
// "a.bmp: cannot be read".
Outcome FileError(const std::string& file, const std::string& message) { return {kExitFileError, file + ": " + message}; }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::string error;
  // The error text from os::ReadFile is dropped; callers write their own message.
  return os::ReadFile(path, &bytes, &error);
}

bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size) {
  FILE* file = os::OpenFile(path, "wb");
  if (!file) return false;
  // Zero bytes skip fwrite, so an empty buffer, whose pointer may be null, still gives an empty
  // file.
  const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
  // The result of fclose counts too, since buffered data is only flushed when the file is closed.
  return std::fclose(file) == 0 && written;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

// An archive's locations are 32-bit, and the packer holds every entry in memory while it writes:
// the files packed into one archive come to at most this many bytes together.
constexpr uint64_t kMaxArchiveInput = INT32_MAX;

// Refuses files whose sizes together (with extra bytes already packed) pass kMaxArchiveInput,
// before any of them is read.
Outcome CheckTotalSize(const std::vector<std::string>& files, uint64_t extra) {
  // extra holds bytes already produced outside the files, such as the event table in Anim.
  uint64_t total = extra;
  for (const std::string& file : files) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    // A file whose size cannot be taken is left out of the sum here.
    if (!error) total += size;
  }
  // Example: two files of 1,500,000,000 bytes make 3,000,000,000, which is more than
  // 2,147,483,647, so the set is refused.
  if (total <= kMaxArchiveInput) return {};
  // The message names the first file, or "archive" when there are no files.
  return FileError(files.empty() ? std::string("archive") : files.front(),
                   "the files to pack come to " + std::to_string(total) + " bytes; an archive holds at most " +
                       std::to_string(kMaxArchiveInput));
}

// The event text's bound: every non-empty line can be a frame of kEventFrameSize bytes in the
// table, which must stay within DEMO_MAX_ENTRY_BYTES. Checked before the text is parsed, so a huge
// text is refused without building its table.
Outcome CheckEventTextSize(const std::string& path, std::string_view text) {
  uint64_t lines = 0;
  bool blank = true;
  for (char c : text) {
    if (c == '\n') {
      // Only lines with some character other than space, tab or carriage return are counted.
      lines += blank ? 0 : 1;
      blank = true;
    } else if (c != '\r' && c != ' ' && c != '\t') {
      blank = false;
    }
  }
  // The last line may have no trailing newline, so it is counted after the loop.
  lines += blank ? 0 : 1;
  // Integer division rounds down, so a remainder smaller than one frame allows no further line.
  const uint64_t maxLines = os::MaxEntryBytes() / kEventFrameSize;
  if (lines <= maxLines) return {};
  return FileError(path, "has " + std::to_string(lines) + " lines; an event table of more than " +
                             std::to_string(maxLines) + " frames would pass DEMO_MAX_ENTRY_BYTES (" +
                             std::to_string(os::MaxEntryBytes()) + " bytes)");
}

// Checks that path is a packed archive whose directory fits in the file.
Outcome CheckArchive(const std::string& path) {
  FILE* file = os::OpenFile(path, "rb");
  if (!file) return FileError(path, "cannot be read");
  uint8_t trailer[kArchiveTrailerSize];
  const bool sized = std::fseek(file, 0, SEEK_END) == 0;
  // If the seek to the end fails, size becomes -1, which makes the check below report the file as
  // unreadable.
  const long size = sized ? std::ftell(file) : -1;
  // Thanks to short-circuit evaluation, the trailer is read only when the file is at least one
  // trailer long.
  const bool read = size >= kArchiveTrailerSize && std::fseek(file, size - kArchiveTrailerSize, SEEK_SET) == 0 &&
                    std::fread(trailer, 1, sizeof trailer, file) == sizeof trailer;
  // The file is closed before any return, so every path gives back the handle.
  std::fclose(file);
  if (size < 0) return FileError(path, "cannot be read");
  if (!read) return FileError(path, "is not a packed archive (too short)");
  // Bytes 10 to 13 of the trailer hold the record count, little-endian.
  const uint8_t* c = trailer + 10;
  // The count is read as int32, so a value with its top bit set turns negative and is refused
  // below.
  const int64_t count = static_cast<int32_t>(uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24);
  // fit is the largest number of whole records that the bytes before the trailer can hold.
  const int64_t fit = (size - kArchiveTrailerSize) / kArchiveRecordSize;
  if (count < 0 || count > fit)
    return FileError(path, "is not a packed archive (its directory claims " + std::to_string(count) + " records)");
  return {};
}

Outcome WriteArchive(const std::string& path, const std::vector<PackedEntry>& entries) {
  std::set<std::string> names;
  // set::insert reports a name already seen, so the second of two files with the same name is
  // refused before anything is built.
  for (const PackedEntry& e : entries)
    if (!names.insert(e.name).second) return FileError(e.name, "two files would have the same entry name");
  std::vector<uint8_t> archive;
  std::string error;
  if (!BuildArchive(entries, archive, error)) return FileError(path, error);
  // The file is written only after the whole archive has been built in memory, so a build error
  // leaves path untouched.
  if (!WriteWholeFile(path, archive)) return FileError(path, "cannot be written");
  return {};
}

// Packs one file under its base name.
Outcome PackFile(const std::string& file, int16_t method, std::vector<PackedEntry>& entries) {
  // Only the base name goes into the archive, so "a/x.bmp" and "b/x.bmp" clash and are refused by
  // WriteArchive.
  const std::string name = std::filesystem::path(file).filename().string();
  // One byte of the name field is kept back, hence the limit of kArchiveNameSize - 1 characters.
  if (name.empty() || name.size() > kArchiveNameSize - 1)
    return FileError(file, "the entry name \"" + name + "\" has " + std::to_string(name.size()) +
                               " characters; archive entry names have 1 to 12");
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, bytes)) return FileError(file, "cannot be read");
  // This is checked per file after reading, in addition to the total checked before.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return FileError(file, "is too large for an archive");
  entries.push_back(PackEntry(name, method, bytes));
  return {};
}

}  // namespace

bool MethodByName(const std::string& name, int16_t* method) {
  // Only these three methods can be named. A name that matches none leaves *method unchanged and
  // returns false.
  for (int16_t m : {kMethodStored, kMethodLzss, kMethodLzari}) {
    if (MethodName(m) != name) continue;
    *method = m;
    return true;
  }
  return false;
}

Outcome Create(const std::string& archive, const std::vector<std::string>& files, int16_t method) {
  // The total is checked first, so an oversized set is refused before any file is read.
  if (Outcome f = CheckTotalSize(files, 0); f.status) return f;
  std::vector<PackedEntry> entries;
  for (const std::string& file : files)
    if (Outcome f = PackFile(file, method, entries); f.status) return f;
  return WriteArchive(archive, entries);
}

Outcome List(const std::string& path, std::ostream& out) {
  if (Outcome f = CheckArchive(path); f.status) return f;
  // CheckArchive runs first, so CFileSystem opens only a file whose directory count fits its size.
  CFileSystem archive(path.c_str());
  for (const ArchiveRecord& r : archive.ReadDirectory())
    out << std::left << std::setw(12) << std::string(r.name, strnlen(r.name, kArchiveNameSize)) << "  "
        << std::setw(8) << MethodName(r.method) << std::right << std::setw(10) << r.length << "  " << std::setw(10)
        << r.originalLength << "\n";
  return {};
}

Outcome Extract(const std::string& path, const std::string& name, const std::string& outFile) {
  if (Outcome f = CheckArchive(path); f.status) return f;
  CFileSystem archive(path.c_str());
  const int32_t n = archive.Load(name.c_str());
  // A result of 0 or less means Load produced nothing, so the directory decides between an empty
  // entry and an error.
  if (n <= 0) {
    // An empty entry cannot be loaded; it extracts to an empty file. Any other miss is an error.
    bool empty = false, present = false;
    for (const ArchiveRecord& r : archive.ReadDirectory()) {
      if (std::string(r.name, strnlen(r.name, kArchiveNameSize)) != name) continue;
      present = true;
      // An entry counts as empty only when its original length is 0 and its stored length is not
      // negative.
      empty = r.originalLength == 0 && r.length >= 0;
      break;
    }
    if (!present) return FileError(path, "has no entry \"" + name + "\"");
    if (!empty) return FileError(path, "entry \"" + name + "\" is damaged and cannot be loaded");
  }
  // The decoded entry is written from the archive's own buffer.
  if (!WriteWholeFile(outFile, archive.data.get(), n > 0 ? static_cast<size_t>(n) : 0))
    return FileError(outFile, "cannot be written");
  return {};
}

Outcome Anim(const std::string& archive, const std::string& ev2, const std::vector<std::string>& images,
             int16_t method) {
  std::vector<uint8_t> text;
  if (!ReadWholeFile(ev2, text)) return FileError(ev2, "cannot be read");
  // The view reads the bytes in text without copying them; text must outlive every use of it.
  const std::string_view textView(reinterpret_cast<const char*>(text.data()), text.size());
  // The size is checked before parsing, so an oversized text never builds a table.
  if (Outcome f = CheckEventTextSize(ev2, textView); f.status) return f;
  EventTableRecord table;
  std::string error;
  if (!ReadEventText(textView, table, error)) return FileError(ev2, error);
  // The number of images named by FRAMES must equal the number of image files given on the command
  // line.
  if (static_cast<size_t>(table.imageCount) != images.size())
    return FileError(ev2, "FRAMES gives " + std::to_string(table.imageCount) + " frame images but " +
                              std::to_string(images.size()) + " image files were given");

  std::vector<uint8_t> tableBytes = WriteEventTable(table);
  if (Outcome f = CheckTotalSize(images, tableBytes.size()); f.status) return f;
  // The table entry comes first under the name "anim.evt"; the images follow it in order.
  std::vector<PackedEntry> entries = {PackEntry("anim.evt", method, tableBytes)};
  // tableBytes is no longer needed once PackEntry has been called.
  tableBytes = {};
  for (size_t j = 0; j < images.size(); ++j) {
    const std::string& file = images[j];
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(file, bytes)) return FileError(file, "cannot be read");
    char name[32];
    // Names run anim.000, anim.001 and so on; for example, j = 7 gives "anim.007".
    std::snprintf(name, sizeof name, "anim.%03zu", j);  // j < 1000: the image count is held to three digits
    entries.push_back(PackEntry(name, method, bytes));
  }
  // WriteArchive also refuses duplicate names before anything is written.
  return WriteArchive(archive, entries);
}

}  // namespace pack
