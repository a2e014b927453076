// Formatted word input: words and numbers taken from a text the way the C library's formatted
// input takes them ("%s\n" and "%d\n"), from a file or from memory. The show's side (which file,
// what a missing one means) is in script/script_file.h.
// Depends on: platform/os (paths).
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Upper-cases a zero-terminated word in place, character by character (toupper, "C" locale).
void StrUpper(char* word);

class ScriptWordReader {
 public:
  static constexpr size_t kWordBuffer = 1024;  // a word keeps at most 1023 characters

  ScriptWordReader() = default;
  // A text that starts with a UTF-8 byte-order mark (as some editors save it) is read without it.
  explicit ScriptWordReader(std::string_view text);

  // Reads a text file from disk without reporting a failure; false when it cannot be read (the
  // reader is then empty).
  bool Load(const std::string& name);

  // "%s\n": skips white space, takes the next word, then skips the white space after it. The
  // word is cut to 1023 characters (the rest of it is consumed). At the end of the text the word
  // is left as it was and false is returned.
  bool ReadWord(std::string& word);
  // The same, into a fixed buffer of kWordBuffer bytes, zero-terminated.
  bool ReadWord(char (&word)[kWordBuffer]);

  // "%d\n": skips white space, reads an optional sign and decimal digits, then skips the white
  // space after it. When no digit follows, value is left unchanged and false is returned; the
  // offending text stays unread (only a sign already taken is consumed).
  bool ReadNumber(int32_t& value);
  // The word the last number read was taken from when other characters followed its digits
  // ("4OO" read as 4, "0xFF" read as 0), or "" when it stood alone. A read that finds no number
  // leaves it as it was, so it still names the number that stopped a row of them.
  const std::string& GluedWord() const { return gluedWord_; }
  int32_t GluedValue() const { return gluedValue_; }
  // Several numbers in a row ("%d %d ...\n"); stops at the first that does not parse. Returns how
  // many were read.
  int ReadNumbers(std::initializer_list<int32_t*> values);
  // "%f\n": a decimal number with optional sign, fraction and exponent. When none follows, value
  // is left unchanged and false is returned.
  bool ReadFloat(float& value);

  // True once a read has reached the end of the text (the scan's end-of-file test).
  bool AtEnd() const { return atEnd_; }

  // The name the text was read from ("" for text given in memory).
  const std::string& Name() const { return name_; }
  // Line (from 1) where the last word or number read began; for a number that did not parse, the
  // line of the text that stopped it. 0 before the first read.
  int Line() const { return tokenLine_; }
  // The next word without taking it; false at the end of the text.
  bool PeekWord(std::string& word) const;

 private:
  void SkipSpace();
  // Skips white space before an item and notes the line where the item begins.
  void StartItem();

  std::vector<char> text_;
  std::string name_;
  size_t pos_ = 0;
  bool atEnd_ = false;
  std::string gluedWord_;
  int32_t gluedValue_ = 0;
  int line_ = 1;       // line of the text at pos_
  int tokenLine_ = 0;  // line where the last item began
};

// Copies a word into a stored name of size bytes, cut to size - 1 characters.
void StoreName(char* name, size_t size, const std::string& word);

}  // namespace os
