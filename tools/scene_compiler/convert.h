// The conversion step of the scene compiler: an imported Assimp scene into the engine's scene
// description, textures and notes (see scene_compiler.h). Depends on Assimp and the engine's
// scene descriptions.
#pragma once
#include <string>

#include "tools/scene_compiler/scene_compiler.h"

struct aiScene;

namespace scenec {

// What the conversion needs to know about the model beyond its scene.
struct ModelFacts {
  std::string folder;  // the model's folder, ending in "/" (or empty): texture files are found there
  std::string name;    // the output's base name, the prefix of the texture files
  // How the format's importer fills cameras in: glTF's reader gives a camera its node's
  // translation as its own position (the camera sits at its node's origin), and the vertical
  // field of view times the aspect as the horizontal one. Other readers (Collada's, checked) give
  // the position in the node and the whole horizontal angle.
  bool cameraAtNodeOrigin = false;
  bool fovIsVerticalTimesAspect = false;
};

// Why an import gave no usable scene, from the importer's own reason; a model that the importer
// reads but that holds nothing to draw (only cameras, lights or empty nodes) is said as such.
std::string ImportFailure(const aiScene* scene, const std::string& importerError);

// Fills out.scene, out.textures and out.notes from the imported scene.
void ConvertScene(const aiScene& in, const Options& options, const ModelFacts& facts, Compiled& out);

}  // namespace scenec
