// Importing the model, describing the scene slot and writing every file whole (see
// scene_compiler.h).
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/writer/scene_writer.h"
#include "tools/scene_compiler/convert.h"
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

// Writes the bytes under a temporary name beside the path, then renames it into place.
bool WriteWhole(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const fs::path temp = path.string() + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (!ec) return true;
  fs::remove(temp, ec);
  return false;
}

}  // namespace

std::string OutputName(const Options& options) {
  return options.name.empty() ? fs::path(options.model).stem().string() : options.name;
}

Compiled Compile(const Options& options) {
  Compiled out;
  const std::string name = OutputName(options);
  if (!SafeName(name)) {
    out.error = "the name \"" + name + "\" is not a plain file name (letters, digits, '_', '-', '.')";
    return out;
  }
  if (!(options.fps > 0.0f && options.fps <= 1000.0f) || !(options.scale >= 0.0f && std::isfinite(options.scale))) {
    out.error = "--fps must lie in 0..1000 and --scale must be positive";
    return out;
  }
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(
      options.model, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals |
                         aiProcess_SortByPType | aiProcess_FlipUVs | aiProcess_ValidateDataStructure);
  if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
    out.error = ImportFailure(scene, importer.GetErrorString());
    return out;
  }
  ModelFacts facts;
  const fs::path model(options.model);
  facts.folder = model.has_parent_path() ? model.parent_path().string() + "/" : "";
  facts.name = name;
  const std::string extension = Lower(model.extension().string());
  facts.cameraAtNodeOrigin = facts.fovIsVerticalTimesAspect = extension == ".gltf" || extension == ".glb";

  out.scene.result = ZQX_SceneRead::kComplete;
  ConvertScene(*scene, options, facts, out);
  out.description = Description(name, options.fps);
  out.ok = true;
  return out;
}

bool WriteOutput(const Options& options, const Compiled& compiled, std::string& error) {
  const std::string name = OutputName(options);
  const fs::path dir(options.outDir), data = fs::path(options.outDir) / "data";
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) {
    error = "cannot create " + data.string() + ": " + ec.message();
    return false;
  }
  // Textures and the scene first, the description (which names the scene) last; on a failure
  // the files this call put in place are taken away again.
  std::vector<std::pair<fs::path, std::vector<uint8_t>>> files;
  for (const TextureFile& t : compiled.textures) files.push_back({data / t.name, EncodeBmp24(t)});
  files.push_back({data / (name + ".trv"), ZQX_WriteScene(compiled.scene)});
  files.push_back({dir / (name + ".txt"), std::vector<uint8_t>(compiled.description.begin(), compiled.description.end())});
  for (size_t i = 0; i < files.size(); ++i) {
    if (!WriteWhole(files[i].first, files[i].second)) {
      error = "cannot write " + files[i].first.string();
      for (size_t j = 0; j < i; ++j) fs::remove(files[j].first, ec);
      return false;
    }
  }
  return true;
}

}  // namespace scenec
