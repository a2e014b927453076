// The model's file fence and the IOSystem over it (see io_system.h).
#include "tools/scene_compiler/io_system.h"

#include <assimp/MemoryIOWrapper.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/os/paths.h"

namespace scenec {
namespace {

namespace fs = std::filesystem;

// The fence ReadModelFile reads through while an ActiveFence lives; the compile step is one
// thread.
ModelFence* active = nullptr;

// The path with every link, "." and ".." resolved (as far as it exists); empty on failure.
fs::path Canonical(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path.empty() ? "." : path, ec);
  if (ec) return {};
  fs::path canonical = fs::weakly_canonical(absolute, ec);
  return ec ? fs::path() : canonical;
}

bool Within(const fs::path& root, const fs::path& path) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

ModelFence::ModelFence(const std::string& model, bool allowOutside)
    : allowOutside_(allowOutside), root_(Canonical(model).parent_path()) {}

ModelFence ModelFence::Closed() {
  ModelFence fence;
  fence.closed_ = true;
  return fence;
}

bool ModelFence::Admits(const std::string& path) const {
  if (closed_) return false;
  if (allowOutside_) return true;
  // Checked where the name leads on disk, so a link inside the folder cannot lead out of it.
  const fs::path resolved = Canonical(os::ResolvePath(path));
  return !root_.empty() && !resolved.empty() && Within(root_, resolved);
}

void ModelFence::Refuse(const std::string& path) {
  const std::string line = "refused \"" + path + "\": " +
                           (closed_ ? "a model read from memory reads no other file"
                                    : "it lies outside the model's folder (--allow-outside reads it)");
  if (std::find(refusals_.begin(), refusals_.end(), line) == refusals_.end()) refusals_.push_back(line);
}

bool ModelFence::Read(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem) {
  bytes->clear();
  if (!Admits(path)) {
    Refuse(path);
    *problem = "is refused";
    return false;
  }
  // The reader takes regular files only and never waits on the open (a FIFO is refused).
  return os::ReadFile(path, bytes, problem);
}

// Asked quietly, since Assimp also asks about names it only guesses at: what cannot be read is
// said when it is opened, and a refused name only when it is a file.
bool FencedIOSystem::Exists(const char* path) const {
  struct stat facts {};
  const bool found = stat(os::ResolvePath(path).c_str(), &facts) == 0;
  if (fence_.Admits(path)) return found && S_ISREG(facts.st_mode);
  if (found && !S_ISDIR(facts.st_mode)) fence_.Refuse(path);
  return false;
}

Assimp::IOStream* FencedIOSystem::Open(const char* path, const char* mode) {
  if (!mode || std::strchr(mode, 'r') == nullptr || std::strpbrk(mode, "wa+")) return nullptr;
  std::vector<uint8_t> bytes;
  std::string problem;
  if (!fence_.Read(path, &bytes, &problem)) return nullptr;
  auto* buffer = new uint8_t[bytes.size()];
  std::memcpy(buffer, bytes.data(), bytes.size());
  return new Assimp::MemoryIOStream(buffer, bytes.size(), true);
}

void FencedIOSystem::Close(Assimp::IOStream* stream) { delete stream; }

ActiveFence::ActiveFence(ModelFence& fence) : previous_(active) { active = &fence; }

ActiveFence::~ActiveFence() { active = previous_; }

bool ReadModelFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem) {
  if (active) return active->Read(path, bytes, problem);
  return os::ReadFile(path, bytes, problem);
}

}  // namespace scenec
