// ZIP archive writing over minizip's writer (see zip_writer.h). The entries are deflated and
// encrypted here (sprites/zip_cipher.h) and handed to minizip as raw data, so the archive does not
// depend on how the ZIP library was built.
#include "tools/content/zip_writer.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <random>

#include "sprites/zip_cipher.h"

namespace ziptool {
namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}


// Raw deflate (no zlib header) of data at the best compression.
bool Deflate(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END;
}

// The entry's bytes as stored in the archive: compressed, then encrypted behind the 12-byte
// header whose last byte is the top byte of the CRC (the check byte a reader tests first).
bool Pack(const Entry& entry, uint32_t crc, const std::string& password, std::vector<uint8_t>& out) {
  std::vector<uint8_t> body;
  if (entry.stored) {
    body = entry.data;
  } else if (!Deflate(entry.data, body)) {
    return false;
  }
  if (password.empty()) {
    out = std::move(body);
    return true;
  }
  static std::mt19937 random{std::random_device{}()};
  ZipCipher cipher(password);
  out.clear();
  for (int i = 0; i < 10; ++i) out.push_back(cipher.Encrypt(static_cast<uint8_t>(random())));
  out.push_back(cipher.Encrypt(static_cast<uint8_t>(crc >> 16)));
  out.push_back(cipher.Encrypt(static_cast<uint8_t>(crc >> 24)));
  for (uint8_t b : body) out.push_back(cipher.Encrypt(b));
  return true;
}

}  // namespace

bool WriteArchive(const std::string& path, const std::vector<Entry>& entries, const std::string& password,
                  std::string* error) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return Fail(error, "cannot create " + path);

  // A fixed date (1 January 1980) keeps the directory the same from one build to the next.
  zip_fileinfo info{};
  info.tmz_date.tm_year = 1980;
  info.tmz_date.tm_mday = 1;

  bool ok = true;
  std::string why;
  for (const Entry& entry : entries) {
    const std::string& key = entry.password ? *entry.password : password;
    const uLong crc = crc32(0L, entry.data.data(), static_cast<uInt>(entry.data.size()));
    std::vector<uint8_t> packed;
    if (!Pack(entry, static_cast<uint32_t>(crc), key, packed)) {
      ok = false;
      why = "cannot compress " + entry.name;
      break;
    }
    const int method = entry.stored ? 0 : Z_DEFLATED;
    const uLong flags = key.empty() ? 0 : 1;  // bit 0: encrypted
    if (zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                0, flags, 0) != ZIP_OK) {
      ok = false;
      why = "cannot add " + entry.name;
      break;
    }
    const bool written =
        packed.empty() || zipWriteInFileInZip(zip, packed.data(), static_cast<unsigned>(packed.size())) == ZIP_OK;
    if (zipCloseFileInZipRaw64(zip, entry.data.size(), crc) != ZIP_OK || !written) {
      ok = false;
      why = "cannot write " + entry.name;
      break;
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    ok = false;
    why = "cannot finish " + path;
  }
  return ok || Fail(error, why);
}

}  // namespace ziptool
