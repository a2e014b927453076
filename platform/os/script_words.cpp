// Formatted input over the script (see script_words.h).
#include "platform/os/script_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/os/paths.h"

namespace os {

void StrUpper(char* word) {
  for (; *word; ++word) *word = static_cast<char>(std::toupper(static_cast<unsigned char>(*word)));
}

void StoreName(char* name, size_t size, const std::string& word) {
  if (size == 0) return;
  const size_t n = word.size() < size - 1 ? word.size() : size - 1;
  std::memcpy(name, word.data(), n);
  name[n] = '\0';
}

namespace {

// Where the words of a text begin: after a UTF-8 byte-order mark, when it has one.
template <typename Bytes>
size_t AfterByteOrderMark(const Bytes& text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
                 static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF
             ? 3
             : 0;
}

}  // namespace

ScriptWordReader::ScriptWordReader(std::string_view text) : text_(text.begin() + AfterByteOrderMark(text), text.end()) {}

bool ScriptWordReader::Load(const std::string& name) {
  text_.clear();
  name_ = name;
  pos_ = 0;
  atEnd_ = false;
  line_ = 1;
  tokenLine_ = 0;
  gluedWord_.clear();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!os::ReadFile(name, &bytes, &error)) {
    atEnd_ = true;
    return false;
  }
  text_.assign(bytes.begin() + static_cast<long>(AfterByteOrderMark(bytes)), bytes.end());
  return true;
}

void ScriptWordReader::SkipSpace() {
  while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }
  if (pos_ >= text_.size()) atEnd_ = true;
}

void ScriptWordReader::StartItem() {
  SkipSpace();
  tokenLine_ = line_;
}

bool ScriptWordReader::PeekWord(std::string& word) const {
  size_t start = pos_;
  while (start < text_.size() && std::isspace(static_cast<unsigned char>(text_[start]))) ++start;
  if (start >= text_.size()) return false;
  size_t end = start;
  while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end]))) ++end;
  word.assign(text_.data() + start, std::min(end - start, kWordBuffer - 1));
  return true;
}

bool ScriptWordReader::ReadWord(std::string& word) {
  StartItem();
  if (pos_ >= text_.size()) return false;
  const size_t start = pos_;
  while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  const size_t length = pos_ - start;
  word.assign(text_.data() + start, length < kWordBuffer - 1 ? length : kWordBuffer - 1);
  SkipSpace();
  return true;
}

bool ScriptWordReader::ReadWord(char (&word)[kWordBuffer]) {
  std::string w;
  if (!ReadWord(w)) return false;
  StoreName(word, kWordBuffer, w);
  return true;
}

bool ScriptWordReader::ReadNumber(int32_t& value) {
  StartItem();
  if (pos_ >= text_.size()) return false;
  const size_t wordStart = pos_;
  bool negative = false;
  if (text_[pos_] == '+' || text_[pos_] == '-') {
    negative = text_[pos_] == '-';
    ++pos_;
    if (pos_ >= text_.size()) atEnd_ = true;
  }
  if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) return false;
  // Accumulate with saturation, then keep the low 32 bits as the C library's int store does.
  int64_t magnitude = 0;
  while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
    if (magnitude < (int64_t{1} << 40)) magnitude = magnitude * 10 + (text_[pos_] - '0');
    ++pos_;
  }
  const int64_t wide = negative ? -magnitude : magnitude;
  value = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
  gluedWord_.clear();
  if (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_]))) {
    size_t end = pos_;
    while (end < text_.size() && !std::isspace(static_cast<unsigned char>(text_[end]))) ++end;
    gluedWord_.assign(text_.data() + wordStart, std::min(end - wordStart, kWordBuffer - 1));
    gluedValue_ = value;
  }
  SkipSpace();
  return true;
}

int ScriptWordReader::ReadNumbers(std::initializer_list<int32_t*> values) {
  int read = 0;
  for (int32_t* v : values) {
    if (!ReadNumber(*v)) break;
    ++read;
  }
  return read;
}

bool ScriptWordReader::ReadFloat(float& value) {
  StartItem();
  if (pos_ >= text_.size()) return false;
  // Take the longest prefix that has the shape of a decimal number, then convert it.
  size_t end = pos_;
  auto digitAt = [&](size_t i) { return i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i])); };
  if (end < text_.size() && (text_[end] == '+' || text_[end] == '-')) ++end;
  size_t digits = 0;
  while (digitAt(end)) ++end, ++digits;
  if (end < text_.size() && text_[end] == '.') {
    ++end;
    while (digitAt(end)) ++end, ++digits;
  }
  if (digits == 0) return false;
  if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
    size_t exponent = end + 1;
    if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
    if (digitAt(exponent)) {
      while (digitAt(exponent)) ++exponent;
      end = exponent;
    }
  }
  const std::string number(text_.data() + pos_, end - pos_);
  value = std::strtof(number.c_str(), nullptr);
  pos_ = end;
  SkipSpace();
  return true;
}

}  // namespace os
