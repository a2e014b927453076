// Read access to ZIP archives over minizip (see zip_archive.h).
#include "sprites/zip_archive.h"

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/os/paths.h"
#include "sprites/zip_cipher.h"

namespace {

constexpr uLong kNameBuffer = ZipArchive::kMaxName + 2;  // one more than can match, and the zero
constexpr uint64_t kCipherHeader = 12;                   // bytes before an encrypted entry's data

// The name with ASCII letters in lower case: the index's key.
std::string LowerAscii(const char* name, size_t length) {
  std::string key(name, length);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Whether the last failed Extract on this thread failed on the password.
thread_local bool wrongPassword = false;

// The value the last byte of the decrypted header must have: the top byte of the CRC, or of the
// file time when the sizes and CRC follow the data.
uint8_t CheckByte(const unz_file_info64& info) {
  return (info.flag & 8) ? static_cast<uint8_t>((info.dosDate >> 8) & 0xff) : static_cast<uint8_t>(info.crc >> 24);
}

// Decrypts the entry's bytes in place (header included); false when the header's check byte
// shows a wrong password.
bool Decrypt(std::vector<uint8_t>& bytes, const std::string& password, uint8_t check) {
  if (bytes.size() < kCipherHeader) return false;
  ZipCipher cipher(password);
  for (uint8_t& b : bytes) b = cipher.Decrypt(b);
  return bytes[kCipherHeader - 1] == check;
}

// Reads the entry's stored bytes exactly as they are in the archive (compressed, encrypted).
bool ReadRaw(unzFile zip, uint64_t size, std::vector<uint8_t>& bytes) {
  int method = 0, level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return false;
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    const size_t want = bytes.size() - done < (1u << 30) ? bytes.size() - done : (1u << 30);
    const int got = unzReadCurrentFile(zip, bytes.data() + done, static_cast<unsigned>(want));
    if (got <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(got);
  }
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  return ok;
}

// Inflates raw deflate data into exactly size bytes: the stream must end there, no sooner.
bool Inflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t size) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = static_cast<uInt>(inSize);
  uint8_t spare;
  z.next_out = size ? out : &spare;  // zlib wants somewhere to write even for an empty entry
  z.avail_out = static_cast<uInt>(size);
  int status = inflate(&z, Z_FINISH);
  // A stream that fills the buffer exactly may still owe its end marker: ask once more.
  if (status == Z_BUF_ERROR && z.avail_out == 0) {
    z.next_out = &spare;
    z.avail_out = 1;
    status = inflate(&z, Z_FINISH);
    if (z.avail_out == 0) status = Z_DATA_ERROR;  // more data than the entry's size
  }
  const bool ok = status == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  return ok;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt chunk = size < (1u << 30) ? static_cast<uInt>(size) : (1u << 30);
    crc = crc32(crc, data, chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace

ZipArchive::ZipArchive(void* handle, std::string password) : handle_(handle), password_(std::move(password)) {}

std::unique_ptr<ZipArchive> ZipArchive::Open(const std::string& path, const std::string& password) {
  // minizip's own stdio functions, but opened through the program's file opening: regular files
  // only, the name resolved, and an open that never waits.
  zlib_filefunc64_def files;
  fill_fopen64_filefunc(&files);
  files.zopen64_file = [](voidpf, const void* name, int) -> voidpf {
    return os::OpenFile(static_cast<const char*>(name), "rb");
  };
  unzFile zip = unzOpen2_64(path.c_str(), &files);
  if (!zip) return nullptr;
  std::unique_ptr<ZipArchive> archive(new ZipArchive(zip, password));
  archive->IndexDirectory();
  return archive;
}

std::shared_ptr<ZipArchive> ZipArchive::OpenShared(const std::string& path, const std::string& password) {
  // A rewritten or replaced archive (another identity) is opened anew.
  struct Kept {
    std::string key;
    os::FileIdentity identity;
    std::shared_ptr<ZipArchive> archive;
  };
  static std::mutex mutex;
  static std::vector<Kept> kept;  // the most recently opened last
  constexpr size_t kKept = 4;

  if (!os::IsRegularFile(path)) return nullptr;
  const std::string resolved = os::ResolvePath(path);
  const os::FileIdentity identity = os::IdentityOf(resolved);
  if (identity.size < 0) return nullptr;
  const std::string key = resolved + '\0' + password;
  std::lock_guard<std::mutex> lock(mutex);
  for (const Kept& k : kept)
    if (k.key == key && k.identity == identity) return k.archive;
  std::shared_ptr<ZipArchive> archive = Open(path, password);
  if (!archive) return nullptr;
  std::erase_if(kept, [&](const Kept& k) { return k.key == key; });
  if (kept.size() >= kKept) kept.erase(kept.begin());
  kept.push_back({key, identity, archive});
  return archive;
}

ZipArchive::~ZipArchive() { unzClose(static_cast<unzFile>(handle_)); }

void ZipArchive::IndexDirectory() {
  unzFile zip = static_cast<unzFile>(handle_);
  uint64_t index = 0;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip), ++index) {
    unz_file_info64 info{};
    char stored[kNameBuffer] = {};
    if (unzGetCurrentFileInfo64(zip, &info, stored, sizeof stored, nullptr, 0, nullptr, 0) != UNZ_OK) return;
    // A name too long to be found, or one an earlier entry already has, adds nothing.
    if (info.size_filename > kMaxName) continue;
    std::string name = LowerAscii(stored, static_cast<size_t>(info.size_filename));
    if (index_.count(name)) continue;
    Entry entry;
    entry.index = index;
    entry.uncompressedSize = info.uncompressed_size;
    entry.compressedSize = info.compressed_size;
    entry.method = static_cast<uint16_t>(info.compression_method);
    entry.encrypted = (info.flag & 1) != 0;
    unz64_file_pos pos{};
    if (unzGetFilePos64(zip, &pos) != UNZ_OK) return;
    entry.directoryOffset = pos.pos_in_zip_directory;
    index_.emplace(std::move(name), entry);
  }
}

std::optional<ZipArchive::Entry> ZipArchive::Find(const char* name) const {
  const size_t length = std::strlen(name);
  if (length > kMaxName) return std::nullopt;
  const auto found = index_.find(LowerAscii(name, length));
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

bool ZipArchive::WrongPassword() const { return wrongPassword; }

bool ZipArchive::SizesPlausible(const Entry& entry) {
  const uint64_t size = entry.uncompressedSize;
  const uint64_t header = entry.encrypted ? kCipherHeader : 0;
  if (size > MaxEntrySize() || entry.compressedSize < header) return false;
  const uint64_t stored = entry.compressedSize - header;
  if (entry.method == 0) return stored == size;
  return entry.method == Z_DEFLATED && stored <= size + size / 1000 + 64 && size <= stored * 1032 + 64;
}

bool ZipArchive::Extract(const Entry& entry, void* buffer, size_t size) {
  wrongPassword = false;
  if (entry.uncompressedSize != size || !SizesPlausible(entry)) return false;
  std::lock_guard<std::mutex> lock(extracting_);
  unzFile zip = static_cast<unzFile>(handle_);
  unz64_file_pos pos{};
  pos.pos_in_zip_directory = entry.directoryOffset;
  pos.num_of_file = entry.index;
  if (unzGoToFilePos64(zip, &pos) != UNZ_OK) return false;

  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // The record read again must agree with the entry that was checked.
  if (info.uncompressed_size != size || info.compressed_size != entry.compressedSize ||
      info.compression_method != entry.method || ((info.flag & 1) != 0) != entry.encrypted)
    return false;
  const bool encrypted = entry.encrypted;
  const uint64_t header = encrypted ? kCipherHeader : 0;

  std::vector<uint8_t> packed;
  if (!ReadRaw(zip, info.compressed_size, packed)) return false;
  if (encrypted && !Decrypt(packed, password_, CheckByte(info))) {
    wrongPassword = true;
    return false;
  }
  const uint8_t* body = packed.data() + header;
  const size_t bodySize = packed.size() - header;

  auto* out = static_cast<uint8_t*>(buffer);
  if (info.compression_method == 0) {
    if (bodySize != size) return false;
    std::memcpy(out, body, size);
  } else if (!Inflate(body, bodySize, out, size)) {
    return false;
  }
  // The CRC of the whole entry decides: a wrong password or damaged data fails here at the latest.
  return Crc32(out, size) == info.crc;
}
