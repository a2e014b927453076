// The author's diagnostics (see diagnostics.h): one line per problem on standard error, said once.
#include "script/diagnostics.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/os/paths.h"
#include "platform/os/report.h"

namespace script {
namespace {

// OptionalFiles alive with true.
std::atomic<int> optionalDepth{0};

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// What stands at the reader's position, for a message: "'word'" or "the end of the file".
std::string WhatFollows(const os::ScriptWordReader& reader) {
  std::string next;
  return reader.PeekWord(next) ? Quoted(next) : std::string("the end of the file");
}

// The script line and following word where the last row of numbers found none (ExpectNumbers).
std::string lastStop;

// Whether word reads as a file name: a dot followed by one to four letters or digits at its end,
// not a number.
bool LooksLikeFileName(const std::string& word) {
  const size_t dot = word.rfind('.');
  if (dot == std::string::npos || dot == 0 || word.size() - dot - 1 < 1 || word.size() - dot - 1 > 4) return false;
  bool letter = false;
  for (size_t i = dot + 1; i < word.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(word[i]))) return false;
    letter = letter || std::isalpha(static_cast<unsigned char>(word[i]));
  }
  return letter;
}

std::string Upper(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

}  // namespace

void Report(const std::string& where, const std::string& text) {
  const std::string line = where + ": " + text;
  os::Say(line, line);
}

std::string Where(const os::ScriptWordReader& reader) {
  const std::string name = reader.Name().empty() ? std::string("script") : reader.Name();
  return reader.Line() > 0 ? name + ":" + std::to_string(reader.Line()) : name;
}

void ReportAt(const os::ScriptWordReader& reader, const std::string& text) { Report(Where(reader), text); }

std::string PathTried(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(os::ResolvePath(name), ec);
  return ec ? os::ResolvePath(name) : absolute.lexically_normal().string();
}

bool FileExists(const std::string& name) {
  std::error_code ec;
  return !os::OutsideShowFolder(name) && std::filesystem::is_regular_file(os::ResolvePath(name), ec);
}

namespace {

// Says that the file name cannot be had: outside the show folder (refused by the file opening),
// or not found. lead comes first: where and what the file is.
void SayMissing(const std::string& lead, const std::string& name) {
  const std::string path = PathTried(name);
  if (os::OutsideShowFolder(name)) {
    os::Say("missing:" + path, lead + " is outside the show folder (" + path + "), so it is not read; " +
                               "DEMO_ALLOW_OUTSIDE=1 allows it");
    return;
  }
  os::Say("missing:" + path, lead + " " + WhyUnread(name) + " (tried " + path + ")");
}

}  // namespace

std::string WhyUnread(const std::string& name) {
  // A name that exists but is not a file the show may read (a folder, a FIFO) says what it is.
  if (os::IsRegularFile(name)) return "cannot be read";
  const std::string refusal = os::RefusalOf(name);
  return refusal.empty() ? "cannot be found" : refusal;
}

bool CheckNamedFile(const std::string& where, const std::string& kind, const std::string& name) {
  if (FileExists(name)) return true;
  SayMissing(where + ": " + kind + " " + name, name);
  return false;
}

std::string Run(const std::vector<std::string>& names) {
  if (names.size() > 3) return names.front() + " ... " + names.back();
  std::string run;
  for (const std::string& name : names) run += (run.empty() ? "" : ", ") + name;
  return run;
}

std::string Count(size_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

OptionalFiles::OptionalFiles(bool optional) : optional_(optional) {
  if (optional_) ++optionalDepth;
}

OptionalFiles::~OptionalFiles() {
  if (optional_) --optionalDepth;
}

void ReportMissingFile(const std::string& kind, const std::string& name) {
  if (optionalDepth > 0) return;
  SayMissing(name + ": " + kind, name);
}

void ReportUndecodableFile(const std::string& kind, const std::string& name) {
  const std::string path = PathTried(name);
  const std::string refusal = os::RefusalOf(name);
  os::Say("undecodable:" + path, name + ": " + kind + " " + (refusal.empty() ? std::string("cannot be decoded") : refusal) +
                                 " (read " + path + ")");
}

void ExpectNumbers(const os::ScriptWordReader& reader, const char* tag, int read, int expected, const char* items) {
  const std::string& glued = reader.GluedWord();
  if (!glued.empty()) {
    const std::string value = std::to_string(reader.GluedValue());
    const size_t digits = glued.find_first_of("0123456789");
    const std::string rest = glued.substr(std::min(glued.find_first_not_of("0123456789", digits), glued.size()));
    ReportAt(reader, std::string(tag) + " block: " + Quoted(glued) + " is not a number: it is read as " + value +
                         ", and " + Quoted(rest) + " is left for the next item");
  }
  if (read >= expected) return;
  // One stray word stops every row after it: said for the first row only.
  const std::string follows = WhatFollows(reader);
  const std::string stop = Where(reader) + " " + follows;
  if (read == 0 && stop == lastStop) return;
  lastStop = stop;
  std::string text = std::string(tag) + " block: expected " + std::to_string(expected) + " numbers (" + items +
                     "), found " + std::to_string(read) + " before " + follows;
  // A word like "star.png" where a number belongs is most often the rest of a file name with a
  // space in it.
  std::string next;
  if (read == 0 && reader.PeekWord(next) && LooksLikeFileName(next))
    text += ": a file name ends at a space, so " + follows + " may be the rest of the name before it";
  ReportAt(reader, text);
}

bool ExpectWord(const os::ScriptWordReader& reader, const char* tag, const char* role, bool read,
                const std::string& word, std::initializer_list<const char*> words, const char* otherwise) {
  std::string known;
  for (const char* w : words) {
    if (word == w && read) return true;
    known += known.empty() ? w : std::string(", ") + w;
  }
  const std::string block = std::string(tag) + " block";
  if (!read) {
    ReportAt(reader, block + ": the file ends before its " + role + " (" + known + "); " + otherwise);
  } else if (IsNumber(word)) {
    ReportAt(reader, block + " has a number too many: " + word + " stands where the " + role + " belongs, so " +
                         otherwise);
  } else {
    std::string text = block + ": " + role + " " + Quoted(word) + " is not one of " + known;
    for (const char* w : words)
      if (Upper(word) == w) text = block + ": " + role + " " + Quoted(word) + " must be written in capitals, " + w;
    ReportAt(reader, text + "; " + otherwise);
  }
  return false;
}

void ExpectBlockEnd(const os::ScriptWordReader& reader, const char* tag) {
  std::string next;
  if (!reader.PeekWord(next) || !IsNumber(next)) return;
  ReportAt(reader, std::string(tag) + " block has more numbers than it takes: " + next + " after it is skipped");
}

bool IsNumber(const std::string& word) {
  if (word.empty()) return false;
  char* end = nullptr;
  std::strtod(word.c_str(), &end);
  return end == word.c_str() + word.size() && std::isdigit(static_cast<unsigned char>(word.back())) != 0;
}

std::vector<std::string> Reported() { return os::Said(); }

void ForgetReported() {
  os::ForgetSaid();
  lastStop.clear();
}

}  // namespace script
