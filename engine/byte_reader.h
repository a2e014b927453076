// Little-endian reads from a byte source (a memory span; files are read whole first), the way
// every engine parser takes its input. A read past the end yields 0 or an empty string and marks
// the reader failed, so a parser can stop at a defined point and keep what it has read.
// Depends on the standard library and platform/os (file opening).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math_types.h"

class ZQX_ByteReader {
 public:
  explicit ZQX_ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int32_t I32();
  float F32();
  ZQX_CVector Vec3();
  // A zero-terminated string. The first 255 characters are kept; longer strings are read up to
  // their terminator so the stream stays in step. A missing terminator is a read past the end.
  std::string Str();
  // Moves ahead n bytes (fails, staying at the end, when fewer remain).
  void Skip(size_t n);
  // Jumps to an absolute offset (fails, staying at the end, when it lies past the end).
  void Seek(size_t offset);

  // Ends the reading as if the data had ended here (for counts the data cannot hold).
  void Fail() {
    pos_ = bytes_.size();
    failed_ = true;
  }

  size_t Offset() const { return pos_; }
  size_t Remaining() const { return bytes_.size() - pos_; }
  // True when count records of at least record_size bytes each can still follow.
  bool CanHold(uint64_t count, uint64_t record_size) const { return count * record_size <= Remaining(); }
  // True once any read ran past the end.
  bool Failed() const { return failed_; }

 private:
  bool Take(void* out, size_t n);

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Longest string kept by ZQX_ByteReader::Str.
constexpr size_t ZQX_MAX_STRING = 255;

// The whole regular file, read through the platform's reader (path resolver, size bound); nothing
// when it is missing, not a regular file or too large.
std::optional<std::vector<uint8_t>> ZQX_ReadWholeFile(const std::string& path);
