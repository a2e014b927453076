// The said-once lines and the loaders' reasons for refusing files (see report.h).
#include "platform/os/report.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/os/paths.h"

namespace os {
namespace {

struct Record {
  std::mutex lock;
  std::set<std::string> keys;  // what was said: the line itself, or a key naming the problem
  std::vector<std::string> lines;
  std::map<std::string, std::string> refusals;  // absolute path -> reason
};

Record& TheRecord() {
  static Record record;
  return record;
}

// One key for every spelling of a file: the resolved path made absolute.
std::string FileKey(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(ResolvePath(name), ec);
  return ec ? ResolvePath(name) : absolute.lexically_normal().string();
}

}  // namespace

void Say(const std::string& key, const std::string& line) {
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> hold(record.lock);
  if (!record.keys.insert(key).second) return;
  record.lines.push_back(line);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::vector<std::string> Said() {
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> hold(record.lock);
  return record.lines;
}

size_t SaidCount() {
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> hold(record.lock);
  return record.lines.size();
}

void ForgetSaid() {
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> hold(record.lock);
  record.keys.clear();
  record.lines.clear();
  record.refusals.clear();
}

void NoteRefusal(const std::string& name, const std::string& reason) {
  const std::string key = FileKey(name);
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> hold(record.lock);
  record.refusals[key] = reason;
}

std::string RefusalOf(const std::string& name) {
  const std::string key = FileKey(name);
  Record& record = TheRecord();
  const std::lock_guard<std::mutex> hold(record.lock);
  const auto found = record.refusals.find(key);
  return found == record.refusals.end() ? std::string() : found->second;
}

}  // namespace os
