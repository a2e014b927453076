// Importing the model (through the model's file fence, in a bounded process for demo-scene),
// describing the scene slot and writing every file whole (see scene_compiler.h).
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tools/content/scene_writer.h"
#include "tools/scene_compiler/convert.h"
#include "tools/scene_compiler/import_sandbox.h"
#include "tools/scene_compiler/io_system.h"
#include "tools/scene_compiler/texture_export.h"

namespace scenec {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A base name is one plain file name: letters, digits, '_', '-' and '.', not starting with '.'.
bool SafeName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

// The scene description: the scene file in the data folder, played at the scene's frame rate
// (frames per hundredth of a second), looping, lit, on a black background.
std::string Description(const std::string& name, float fps) {
  std::ostringstream s;
  s << "<SCENE> data\\" << name << ".trv\n"
    << "<PLAYRATE> " << fps / 100.0f << "\n"
    << "LOOP\n"
    << "<LIGHTING> ON\n"
    << "<FOG> OFF 0 0 0\n"
    << "<BLUR> OFF\n"
    << "<CLEARSCREEN> ON COLOR 255 0 0 0\n"
    << "<ONSCREEN> OFF\n"
    << "</SCENE>\n";
  return s.str();
}

// Writes the bytes under a temporary name beside the path, then renames it into place. The
// temporary file is created anew and never through a link: one left behind, or a link planted
// in its place, is removed first (the link itself, not what it names).
bool WriteWhole(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path.string() + ".part";
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(temp.c_str(), flags, 0644);
  if (fd < 0 && errno == EEXIST && unlink(temp.c_str()) == 0) fd = open(temp.c_str(), flags, 0644);
  if (fd < 0) return false;
  FILE* out = fdopen(fd, "wb");
  if (!out) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) == 0 && written && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

// The product as bytes, for the import process to hand back, and read back again.
void PutNumber(std::string& out, uint64_t n) {
  for (int i = 0; i < 8; ++i) out.push_back(char(n >> (8 * i)));
}
template <typename Bytes>
void PutBytes(std::string& out, const Bytes& bytes) {
  PutNumber(out, bytes.size());
  out.append(bytes.begin(), bytes.end());
}

std::string Pack(const Product& p) {
  std::string out;
  PutNumber(out, p.ok);
  PutBytes(out, p.error);
  PutNumber(out, p.notes.size());
  for (const std::string& note : p.notes) PutBytes(out, note);
  PutNumber(out, p.files.size());
  for (const OutputFile& file : p.files) PutBytes(out, file.path), PutBytes(out, file.bytes);
  PutNumber(out, p.textures), PutNumber(out, p.objects), PutNumber(out, p.frames);
  return out;
}

class Unpacker {
 public:
  explicit Unpacker(const std::string& bytes) : bytes_(bytes) {}
  uint64_t Number() {
    uint64_t n = 0;
    if (bytes_.size() - at_ < 8) return failed_ = true, 0;
    for (int i = 0; i < 8; ++i) n |= uint64_t(uint8_t(bytes_[at_ + i])) << (8 * i);
    at_ += 8;
    return n;
  }
  template <typename Bytes>
  Bytes Take() {
    const uint64_t size = Number();
    if (failed_ || size > bytes_.size() - at_) return failed_ = true, Bytes();
    at_ += size;
    return Bytes(bytes_.begin() + std::ptrdiff_t(at_ - size), bytes_.begin() + std::ptrdiff_t(at_));
  }
  // A count of items each at least eight bytes long.
  uint64_t Count() {
    const uint64_t n = Number();
    if (n > (bytes_.size() - at_) / 8) return failed_ = true, 0;
    return n;
  }
  bool Whole() const { return !failed_ && at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
  bool failed_ = false;
};

bool Unpack(const std::string& bytes, Product& p) {
  Unpacker in(bytes);
  p.ok = in.Number() != 0;
  p.error = in.Take<std::string>();
  for (uint64_t n = in.Count(); n > 0; --n) p.notes.push_back(in.Take<std::string>());
  for (uint64_t n = in.Count(); n > 0; --n) {
    OutputFile file;
    file.path = in.Take<std::string>();
    file.bytes = in.Take<std::vector<uint8_t>>();
    p.files.push_back(std::move(file));
  }
  p.textures = in.Number(), p.objects = in.Number(), p.frames = in.Number();
  return in.Whole();
}

constexpr unsigned kImportSteps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                                  aiProcess_SortByPType | aiProcess_FlipUVs | aiProcess_ValidateDataStructure;

// A compilation that failed for the reason given.
Compiled Failed(std::string error) {
  Compiled out;
  out.error = std::move(error);
  return out;
}

// The options' own faults, before anything is read; empty when there are none.
std::string OptionsProblem(const Options& options) {
  const std::string name = OutputName(options);
  if (!SafeName(name)) return "the name \"" + name + "\" is not a plain file name (letters, digits, '_', '-', '.')";
  // A scale of 0 asks the compiler to choose one.
  if (!(options.fps > 0.0f && options.fps <= 1000.0f) || !(options.scale >= 0.0f && std::isfinite(options.scale)))
    return "--fps must lie in 0..1000 and --scale must be positive";
  return {};
}

// Converts what the importer read (scene is null when it failed). The fence's refusals come
// first among the notes, so a model that fails for want of a refused file says why.
Compiled Convert(const Assimp::Importer& importer, const aiScene* scene, const Options& options,
                 const std::string& folder, const std::string& extension, ModelFence& fence) {
  Compiled out;
  if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
    out.error = ImportFailure(scene, importer.GetErrorString());
  } else {
    ModelFacts facts;
    facts.folder = folder;
    facts.name = OutputName(options);
    facts.cameraAtNodeOrigin = facts.fovIsVerticalTimesAspect = extension == ".gltf" || extension == ".glb";
    out.scene.result = ZQX_SceneRead::kComplete;
    ActiveFence textures(fence);
    ConvertScene(*scene, options, facts, out);
    out.description = Description(facts.name, options.fps);
    out.ok = true;
  }
  out.notes.insert(out.notes.begin(), fence.Refusals().begin(), fence.Refusals().end());
  return out;
}

}  // namespace

std::string OutputName(const Options& options) {
  return options.name.empty() ? fs::path(options.model).stem().string() : options.name;
}

Compiled Compile(const Options& options) {
  if (std::string problem = OptionsProblem(options); !problem.empty()) return Failed(problem);
  const fs::path model(options.model);
  ModelFence fence(options.model, options.allowOutside);
  Assimp::Importer importer;
  importer.SetIOHandler(new FencedIOSystem(fence));
  const aiScene* scene = importer.ReadFile(options.model, kImportSteps);
  return Convert(importer, scene, options, model.has_parent_path() ? model.parent_path().string() + "/" : "",
                 Lower(model.extension().string()), fence);
}

Compiled CompileBytes(const Options& options, const std::vector<uint8_t>& model, const std::string& hint) {
  if (std::string problem = OptionsProblem(options); !problem.empty()) return Failed(problem);
  ModelFence fence = ModelFence::Closed();
  Assimp::Importer importer;
  importer.SetIOHandler(new FencedIOSystem(fence));
  const aiScene* scene = importer.ReadFileFromMemory(model.data(), model.size(), kImportSteps, hint.c_str());
  return Convert(importer, scene, options, "", Lower("." + hint), fence);
}

bool ImportReturns(const std::vector<uint8_t>& model, const std::string& hint) {
  const ChildResult child = RunInChild(
      [&] {
        ModelFence fence = ModelFence::Closed();
        Assimp::Importer importer;
        importer.SetIOHandler(new FencedIOSystem(fence));
        importer.ReadFileFromMemory(model.data(), model.size(), kImportSteps, hint.c_str());
        return std::string("returned");
      },
      ChildLimits::FromSettings());
  return child.end == ChildResult::End::kDone;
}

Product Package(const Options& options, const Compiled& compiled) {
  Product p;
  p.ok = compiled.ok;
  p.error = compiled.error;
  p.notes = compiled.notes;
  if (!compiled.ok) return p;
  const std::string name = OutputName(options);
  for (const TextureFile& t : compiled.textures) p.files.push_back({"data/" + t.name, EncodeBmp24(t)});
  p.files.push_back({"data/" + name + ".trv", ZQX_WriteScene(compiled.scene)});
  p.files.push_back({name + ".txt", std::vector<uint8_t>(compiled.description.begin(), compiled.description.end())});
  p.textures = compiled.textures.size();
  p.objects = compiled.scene.objects.size();
  p.frames = compiled.scene.frameCount;
  return p;
}

Product CompileApart(const Options& options) {
  const ChildLimits limits = ChildLimits::FromSettings();
  const ChildResult child = RunInChild([&] { return Pack(Package(options, Compile(options))); }, limits);
  Product p;
  std::string why;
  switch (child.end) {
    case ChildResult::End::kDone:
      if (Unpack(child.bytes, p)) return p;
      p = Product();
      why = "the import process handed back a damaged result";
      break;
    case ChildResult::End::kCrashed:
      why = "the importer crashed (" + child.how + ")";
      break;
    case ChildResult::End::kOutOfTime:
      why = "the importer ran out of time (" + std::to_string(limits.cpuSeconds) + " s of processor time, " +
            std::to_string(limits.seconds) + " s in all: DEMO_MAX_IMPORT_CPU_SECONDS, DEMO_MAX_IMPORT_SECONDS)";
      break;
    case ChildResult::End::kOutOfMemory:
      why = "the importer ran out of memory (" + std::to_string(limits.memoryBytes) + " bytes: DEMO_MAX_IMPORT_BYTES)";
      break;
    case ChildResult::End::kNotStarted:
      why = "the import process cannot be started";
      break;
  }
  p.error = "cannot read the model: " + why;
  return p;
}

bool WriteOutput(const Options& options, const Compiled& compiled, std::string& error) {
  return WriteProduct(options, Package(options, compiled), error);
}

bool WriteProduct(const Options& options, const Product& product, std::string& error) {
  const fs::path dir(options.outDir), data = fs::path(options.outDir) / "data";
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) {
    error = "cannot create " + data.string() + ": " + ec.message();
    return false;
  }
  // The files go into the data folder itself, never through a link standing as it, which would
  // send them wherever the link leads.
  if (fs::is_symlink(fs::symlink_status(data, ec))) {
    error = "cannot write into " + data.string() + ": it is a link, not a folder";
    return false;
  }
  // Textures and the scene first, the description (which names the scene) last; on a failure
  // the files this call put in place are taken away again.
  for (size_t i = 0; i < product.files.size(); ++i) {
    if (!WriteWhole(dir / product.files[i].path, product.files[i].bytes)) {
      error = "cannot write " + (dir / product.files[i].path).string();
      for (size_t j = 0; j < i; ++j) fs::remove(dir / product.files[j].path, ec);
      return false;
    }
  }
  return true;
}

}  // namespace scenec
