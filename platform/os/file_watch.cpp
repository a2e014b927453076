// Watching the show's files for changes on disk (see file_watch.h).
#include "platform/os/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/os/paths.h"

namespace os {

void ChangeDebouncer::Note(const std::string& path, uint32_t now) {
  lastChange_ = now;
  if (std::find(changed_.begin(), changed_.end(), path) == changed_.end()) changed_.push_back(path);
}

std::vector<std::string> ChangeDebouncer::Settled(uint32_t now) {
  // Unsigned difference: right across the tick's wrap.
  if (changed_.empty() || now - lastChange_ < quietMs_) return {};
  std::vector<std::string> settled;
  settled.swap(changed_);
  return settled;
}

namespace {

// The events that say a watched name has new content: written and closed, renamed or created
// over it (an editor's save through a temporary file), or removed (a save that deletes first).
constexpr uint32_t kChangeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE;

}  // namespace

FileWatcher::FileWatcher(uint32_t quietMs) : debouncer_(quietMs) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) std::fprintf(stderr, "the show's files are not watched: %s\n", std::strerror(errno));
}

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) close(fd_);
}

std::vector<std::string> FileWatcher::Poll(uint32_t now) {
  if (fd_ < 0) return {};
  FollowRecord();
  ReadEvents(now);
  return debouncer_.Settled(now);
}

void FileWatcher::FollowRecord() {
  const uint64_t version = FilesReadVersion();
  if (version == recordVersion_) return;
  recordVersion_ = version;
  // The record starts afresh with each show made: the files of the show before no longer count,
  // though their folders stay watched (their events are then only looked at and dropped).
  const std::vector<std::string> read = FilesRead();
  files_ = std::unordered_set<std::string>(read.begin(), read.end());
  for (const std::string& file : read) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    if (folders_.count(folder)) continue;
    const int wd = inotify_add_watch(fd_, folder.c_str(), kChangeEvents | IN_ONLYDIR);
    folders_[folder] = wd;
    if (wd >= 0) folderOf_[wd] = folder;
  }
}

void FileWatcher::ReadEvents(uint32_t now) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;  // nothing more waiting (EAGAIN), or the descriptor failed
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (at > got) return;
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: something may have changed, so the show is read again.
        debouncer_.Note("many files", now);
        continue;
      }
      const auto folder = folderOf_.find(event->wd);
      if (folder == folderOf_.end()) continue;
      if (event->mask & IN_IGNORED) {
        // The folder went away: it is watched again once a show reads from it.
        folders_.erase(folder->second);
        folderOf_.erase(folder);
        recordVersion_ = ~uint64_t{0};
        continue;
      }
      if (event->len == 0) continue;
      const std::string path = (std::filesystem::path(folder->second) / event->name).string();
      if (files_.count(path)) debouncer_.Note(path, now);
    }
  }
}

}  // namespace os
