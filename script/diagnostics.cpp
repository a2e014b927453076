// The author's diagnostics (see diagnostics.h): one line per problem on standard error, said once.
#include "script/diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/os/paths.h"

namespace script {
namespace {

struct Said {
  std::set<std::string> keys;  // what was said: the line itself, or "missing:" + path for files
  std::vector<std::string> lines;
  int optionalDepth = 0;  // OptionalFiles alive with true
};

Said& TheSaid() {
  static Said said;
  return said;
}

// Lines may be said from a loading thread too (the load screen is read beside the device).
std::mutex& SayLock() {
  static std::mutex lock;
  return lock;
}

// Prints the line unless the key was said before.
void Say(const std::string& key, const std::string& line) {
  const std::lock_guard<std::mutex> hold(SayLock());
  Said& said = TheSaid();
  if (!said.keys.insert(key).second) return;
  said.lines.push_back(line);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string Quoted(const std::string& word) { return "'" + word + "'"; }

// What stands at the reader's position, for a message: "'word'" or "the end of the file".
std::string WhatFollows(const os::ScriptWordReader& reader) {
  std::string next;
  return reader.PeekWord(next) ? Quoted(next) : std::string("the end of the file");
}

std::string Upper(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

}  // namespace

void Report(const std::string& where, const std::string& text) {
  const std::string line = where + ": " + text;
  Say(line, line);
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
  if (os::OutsideShowFolder(name))
    Say("missing:" + path, lead + " is outside the show folder (" + path + "), so it is not read; " +
                               "DEMO_ALLOW_OUTSIDE=1 allows it");
  else
    Say("missing:" + path, lead + " cannot be found (tried " + path + ")");
}

}  // namespace

bool CheckNamedFile(const std::string& where, const std::string& kind, const std::string& name) {
  if (FileExists(name)) return true;
  SayMissing(where + ": " + kind + " " + name, name);
  return false;
}

OptionalFiles::OptionalFiles(bool optional) : optional_(optional) {
  if (optional_) ++TheSaid().optionalDepth;
}

OptionalFiles::~OptionalFiles() {
  if (optional_) --TheSaid().optionalDepth;
}

void ReportMissingFile(const std::string& kind, const std::string& name) {
  if (TheSaid().optionalDepth > 0) return;
  SayMissing(name + ": " + kind, name);
}

void ReportUndecodableFile(const std::string& kind, const std::string& name) {
  const std::string path = PathTried(name);
  Say("undecodable:" + path, name + ": " + kind + " cannot be decoded (read " + path + ")");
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
  ReportAt(reader, std::string(tag) + " block: expected " + std::to_string(expected) + " numbers (" + items +
                       "), found " + std::to_string(read) + " before " + WhatFollows(reader));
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

const std::vector<std::string>& Reported() { return TheSaid().lines; }

void ForgetReported() {
  const std::lock_guard<std::mutex> hold(SayLock());
  TheSaid().keys.clear();
  TheSaid().lines.clear();
}

}  // namespace script
