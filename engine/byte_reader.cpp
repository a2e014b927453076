// Little-endian reads from a memory span, and whole-file reading (see byte_reader.h).
#include "engine/byte_reader.h"

#include <cstring>

#include "platform/os/paths.h"

// Copies n bytes and advances. When fewer remain it zero-fills out, jumps to the end and marks the
// reader failed, so every numeric read past the end returns 0.
bool ZQX_ByteReader::Take(void* out, size_t n) {
  if (n > Remaining()) {
    pos_ = bytes_.size();
    failed_ = true;
    std::memset(out, 0, n);
    return false;
  }
  std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

uint8_t ZQX_ByteReader::U8() {
  uint8_t b[1];
  Take(b, 1);
  return b[0];
}

uint16_t ZQX_ByteReader::U16() {
  uint8_t b[2];
  Take(b, 2);
  // Low byte first: the bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t ZQX_ByteReader::U32() {
  uint8_t b[4];
  Take(b, 4);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

// Reinterprets the same 32 bits as signed, so 0xFFFFFFFF reads as -1.
int32_t ZQX_ByteReader::I32() { return static_cast<int32_t>(U32()); }

float ZQX_ByteReader::F32() {
  const uint32_t bits = U32();
  float f;
  // Copying the bit pattern gives the IEEE float without breaking aliasing rules.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

ZQX_CVector ZQX_ByteReader::Vec3() {
  const float x = F32();
  const float y = F32();
  const float z = F32();
  return {x, y, z};
}

std::string ZQX_ByteReader::Str() {
  if (Remaining() == 0) {
    failed_ = true;
    return {};
  }
  const uint8_t* begin = bytes_.data() + pos_;
  // The search covers only the remaining bytes, so a missing terminator never reads outside the
  // span.
  const void* end = std::memchr(begin, 0, Remaining());
  if (!end) {
    pos_ = bytes_.size();
    failed_ = true;
    return {};
  }
  const size_t length = static_cast<const uint8_t*>(end) - begin;
  // The +1 consumes the terminator. A 300-character string advances 301 bytes and returns its
  // first 255.
  pos_ += length + 1;
  return std::string(reinterpret_cast<const char*>(begin), length < ZQX_MAX_STRING ? length : ZQX_MAX_STRING);
}

void ZQX_ByteReader::Skip(size_t n) {
  if (n > Remaining()) {
    pos_ = bytes_.size();
    failed_ = true;
    return;
  }
  pos_ += n;
}

void ZQX_ByteReader::Seek(size_t offset) {
  // An offset equal to the size is accepted and leaves nothing remaining without failing.
  if (offset > bytes_.size()) {
    pos_ = bytes_.size();
    failed_ = true;
    return;
  }
  pos_ = offset;
}

std::optional<std::vector<uint8_t>> ZQX_ReadWholeFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  // The error text is dropped, so the caller only sees that nothing came back.
  if (!os::ReadFile(path, &bytes, &error)) return std::nullopt;
  return bytes;
}
