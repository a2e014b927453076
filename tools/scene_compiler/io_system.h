// The files a model may read, and Assimp's way to them. A model reads files of its own folder
// (and below) only, unless reading outside is allowed; every file is read whole through the
// bounded reader (regular files only, held to DEMO_MAX_ENTRY_BYTES) and handed to Assimp from
// memory. Each refused name is kept once, for demo-scene to say. The texture export reads
// through the same fence. Depends on Assimp's IOSystem and platform/os (paths).
#pragma once
#include <assimp/IOSystem.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace scenec {

class ModelFence {
 public:
  // The fence of the model file at path: the folder the file lies in, links resolved.
  ModelFence(const std::string& model, bool allowOutside);
  // A fence that admits nothing: for a model read from memory.
  static ModelFence Closed();

  // Whether the file may be read.
  bool Admits(const std::string& path) const;
  // Reads the file whole when it is admitted; else false with the reason in problem, and the
  // refusal is remembered (Assimp also asks about names it only guesses at: those stay unsaid).
  bool Read(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem);
  // Remembers a refused name, once.
  void Refuse(const std::string& path);
  // One line per refused name, in the order they were met.
  const std::vector<std::string>& Refusals() const { return refusals_; }

 private:
  ModelFence() = default;

  bool closed_ = false;
  bool allowOutside_ = false;
  std::filesystem::path root_;  // canonical
  std::vector<std::string> refusals_;
};

// Assimp's IOSystem over a fence: reads are whole files served from memory; writing, and the
// folder operations Assimp would otherwise perform on disk, are refused. The fence outlives it.
class FencedIOSystem : public Assimp::IOSystem {
 public:
  explicit FencedIOSystem(ModelFence& fence) : fence_(fence) {}
  bool Exists(const char* path) const override;
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* path, const char* mode) override;
  void Close(Assimp::IOStream* stream) override;
  bool CreateDirectory(const std::string&) override { return false; }
  bool ChangeDirectory(const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }

 private:
  ModelFence& fence_;
};

// While it lives, ReadModelFile reads through this fence.
class ActiveFence {
 public:
  explicit ActiveFence(ModelFence& fence);
  ~ActiveFence();
  ActiveFence(const ActiveFence&) = delete;
  ActiveFence& operator=(const ActiveFence&) = delete;

 private:
  ModelFence* previous_;
};

// Reads a file the model names (a texture) through the active fence; with none active (scenes
// built in code) through the bounded reader alone.
bool ReadModelFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* problem);

}  // namespace scenec
