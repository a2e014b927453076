// Resolution of the script's file names to files on disk (see paths.h).
#include "platform/os/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/os/heap.h"
#include "platform/os/report.h"

namespace os {
namespace {

namespace fs = std::filesystem;

constexpr char kOutside[] = "is outside the show folder";

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Finds an entry of folder whose name equals component without regard to case; empty if none.
// Entries are compared in directory order, so the first match found wins. The names are compared
// as the directory gives them, without making a path of each (a mistyped name in a large folder
// is looked for on every start-up).
fs::path MatchInFolder(const fs::path& folder, std::string_view component) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  const std::string wanted(component);
  fs::path match;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, wanted.c_str()) != 0) continue;
    match = folder.empty() ? fs::path(entry->d_name) : folder / entry->d_name;
    break;
  }
  closedir(dir);
  return match;
}

}  // namespace

std::string ResolvePath(const std::string& name) {
  std::string slashed = name;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  if (slashed.empty() || Exists(slashed)) return slashed;

  // Walk the components, keeping each one as written when it exists and otherwise taking the
  // first entry of the folder that matches it without regard to case.
  fs::path resolved;
  std::string_view rest(slashed);
  if (!rest.empty() && rest.front() == '/') {
    resolved = "/";
    rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    const size_t cut = rest.find('/');
    const std::string_view component = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    if (component.empty()) continue;
    fs::path exact = resolved.empty() ? fs::path(component) : resolved / component;
    if (component == "." || component == ".." || Exists(exact)) {
      resolved = exact;
      continue;
    }
    fs::path match = MatchInFolder(resolved, component);
    if (match.empty()) return slashed;
    resolved = match;
  }
  return resolved.string();
}

namespace {

// The show folder made canonical; empty when names are not confined.
std::string& ShowFolder() {
  static std::string folder;
  return folder;
}

// Whether the resolved path lies outside the show folder once made canonical (links followed
// for the part that exists, the rest taken as written).
bool Outside(const std::string& resolved) {
  const std::string& folder = ShowFolder();
  if (folder.empty() || AllowOutside()) return false;
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(resolved, ec), ec);
  if (ec) return true;
  const fs::path root(folder);
  auto at = canonical.begin();
  for (auto part = root.begin(); part != root.end(); ++part, ++at)
    if (at == canonical.end() || *at != *part) return true;
  return false;
}

// The files read while a show folder is set (see FilesRead), with the count that tells it changed.
struct ReadRecord {
  std::mutex lock;
  std::set<std::string> paths;
  std::atomic<uint64_t> version{0};
};

ReadRecord& Record() {
  static ReadRecord record;
  return record;
}

// Notes a file opened for reading, or looked for, by its absolute path as opened (links not
// followed: the watcher looks at the name in the folder the show named).
void NoteRead(const std::string& resolved) {
  if (ShowFolder().empty()) return;
  std::error_code ec;
  const fs::path absolute = fs::absolute(resolved, ec);
  if (ec) return;
  ReadRecord& record = Record();
  std::lock_guard<std::mutex> hold(record.lock);
  if (record.paths.insert(absolute.lexically_normal().string()).second) ++record.version;
}

// Why a file of this kind cannot be read as a file; empty for a regular file.
std::string Unreadable(const struct stat& facts) {
  if (S_ISDIR(facts.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(facts.st_mode)) return "is not a regular file";
  return {};
}

// Opens the resolved name for reading, regular files only; null with the reason otherwise. The
// name's kind is looked at before the open, so a device is never opened, and the open itself does
// not wait (a FIFO with no writer would hold the show for ever); the open file's own kind is then
// checked again, so what is read is what was checked, through any symbolic link.
FILE* OpenRegular(const std::string& path, std::string* reason) {
  if (Outside(path)) {
    *reason = kOutside;
    return nullptr;
  }
  // A name looked for and not found, or found as something other than a file, is recorded too:
  // the author's next step is often to put the file there.
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0) {
    *reason = errno == ENOENT || errno == ENOTDIR ? "not found" : "cannot be opened";
    NoteRead(path);
    return nullptr;
  }
  if (!(*reason = Unreadable(facts)).empty()) {
    NoteRead(path);
    return nullptr;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *reason = errno == ENOENT ? "not found" : "cannot be opened";
    return nullptr;
  }
  if (fstat(fd, &facts) != 0) *reason = "cannot be read";
  else *reason = Unreadable(facts);
  // Reads of a regular file never wait; the flag is cleared so the stream behaves as usual.
  if (reason->empty() && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) *reason = "cannot be read";
  FILE* file = reason->empty() ? fdopen(fd, "rb") : nullptr;
  if (file) {
    NoteRead(path);
    return file;
  }
  if (reason->empty()) *reason = "cannot be read";
  close(fd);
  return nullptr;
}

// OpenRegular for a name as written in the script; why a name that exists cannot be opened is
// noted for the caller's line, since the show then plays without it (a missing name, or one
// outside the show folder, is left to the caller's own words).
FILE* OpenNamed(const std::string& name, std::string* reason) {
  FILE* file = OpenRegular(ResolvePath(name), reason);
  if (!file && *reason != "not found" && *reason != kOutside) NoteRefusal(name, *reason);
  return file;
}

// Whether a mode opens for reading only.
bool ReadOnly(const char* mode) { return mode && mode[0] == 'r' && !std::strchr(mode, '+'); }

}  // namespace

FILE* OpenFile(const std::string& name, const char* mode) {
  if (!ReadOnly(mode)) return std::fopen(ResolvePath(name).c_str(), mode);
  std::string reason;
  return OpenNamed(name, &reason);
}

void SetShowFolder(const std::string& folder) {
  std::error_code ec;
  ShowFolder() = folder.empty() ? std::string() : fs::weakly_canonical(fs::absolute(folder, ec), ec).string();
  ReadRecord& record = Record();
  std::lock_guard<std::mutex> hold(record.lock);
  record.paths.clear();
  ++record.version;
}

std::vector<std::string> FilesRead() {
  ReadRecord& record = Record();
  std::lock_guard<std::mutex> hold(record.lock);
  return {record.paths.begin(), record.paths.end()};
}

uint64_t FilesReadVersion() { return Record().version.load(); }

bool OutsideShowFolder(const std::string& name) { return Outside(ResolvePath(name)); }

namespace {

FileIdentity IdentityFrom(const struct stat& facts) {
  return {facts.st_dev, facts.st_ino, facts.st_size, facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec};
}

}  // namespace

FileIdentity IdentityOf(FILE* file) {
  struct stat facts {};
  return file && fstat(fileno(file), &facts) == 0 ? IdentityFrom(facts) : FileIdentity{};
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat facts {};
  return stat(path.c_str(), &facts) == 0 ? IdentityFrom(facts) : FileIdentity{};
}

bool IsRegularFile(const std::string& name) {
  struct stat facts {};
  const std::string resolved = ResolvePath(name);
  if (Outside(resolved) || stat(resolved.c_str(), &facts) != 0) return false;
  const std::string reason = Unreadable(facts);
  if (reason.empty()) return true;
  NoteRefusal(name, reason);
  return false;
}

bool ReadFile(const std::string& name, std::vector<uint8_t>* bytes, std::string* error, uint64_t limit) {
  bytes->clear();
  auto fail = [&](std::string reason) {
    bytes->clear();
    bytes->shrink_to_fit();
    if (error) *error = std::move(reason);
    return false;
  };
  std::string reason;
  FILE* file = OpenNamed(name, &reason);
  if (!file) return fail(std::move(reason));
  // The size comes from the open file itself, so what is checked is what is read.
  struct stat facts {};
  if (fstat(fileno(file), &facts) != 0) reason = "cannot be read";
  if (reason.empty() && static_cast<uint64_t>(facts.st_size) > limit)
    reason = "is larger than " + std::to_string(limit) + " bytes";
  bool ok = false;
  if (reason.empty()) {
    // Reserved first, so that a large buffer can be given huge pages before it is touched.
    bytes->reserve(static_cast<size_t>(facts.st_size));
    PrepareLargeBlock(bytes->data(), bytes->capacity());
    bytes->resize(static_cast<size_t>(facts.st_size));
    ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    if (!ok) reason = "cannot be read whole";
  }
  std::fclose(file);
  if (ok) return true;
  NoteRefusal(name, reason);
  return fail(std::move(reason));
}

}  // namespace os
