// Watching the show's files for changes on disk: the folders of every file the show read (the
// record kept by paths.h) are watched through inotify, polled without waiting, and the changes to
// those files are gathered until they have been quiet for a while, so that an editor's save, which
// may write a temporary file and rename it or truncate and write in several steps, is one change.
// Depends on: platform/os/paths.h, Linux inotify.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace os {

// Gathers changes until they have been quiet for quietMs: the logic of the watcher on a clock
// given by the caller (milliseconds that wrap, like TickCount), so it can be checked without time
// passing.
class ChangeDebouncer {
 public:
  static constexpr uint32_t kQuietMs = 300;
  explicit ChangeDebouncer(uint32_t quietMs = kQuietMs) : quietMs_(quietMs) {}

  // A change to the file at path at time now; each file is named once however often it changes.
  void Note(const std::string& path, uint32_t now);
  // Whether a change is waiting for the quiet to come.
  bool Pending() const { return !changed_.empty(); }
  // The files changed, in the order of their first change, once no change has come for quietMs;
  // the gathering starts afresh. Empty while nothing has changed or the changes go on.
  std::vector<std::string> Settled(uint32_t now);

 private:
  uint32_t quietMs_;
  uint32_t lastChange_ = 0;
  std::vector<std::string> changed_;
};

// The watcher over the files the show read. Without inotify (no instance left) it watches nothing
// and says so once on stderr; the show plays on regardless.
class FileWatcher {
 public:
  explicit FileWatcher(uint32_t quietMs = ChangeDebouncer::kQuietMs);
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Takes up the files read since the last call, reads the events waiting without blocking and
  // returns the changed files (absolute paths) once they have been quiet; empty otherwise. Changes
  // to names the show did not read are not counted. Meant to be called once a frame.
  std::vector<std::string> Poll(uint32_t now);
  // Whether changes have been seen and are waiting for the quiet.
  bool Pending() const { return debouncer_.Pending(); }

 private:
  // Watches the folders of the files in the record, when the record has changed since last time.
  void FollowRecord();
  // Reads every event waiting and notes those on watched names.
  void ReadEvents(uint32_t now);

  int fd_ = -1;
  uint64_t recordVersion_ = ~uint64_t{0};
  std::unordered_map<std::string, int> folders_;   // folder -> watch descriptor (-1: refused)
  std::unordered_map<int, std::string> folderOf_;  // watch descriptor -> folder
  std::unordered_set<std::string> files_;          // absolute paths of the files read
  ChangeDebouncer debouncer_;
};

}  // namespace os
