// Textures of a model for the engine's texture store: read from the model's folder or from the
// model itself (embedded images), decoded, and written as 24-bit BMP files.
// Depends on Assimp (embedded textures) and platform/image (decoding).
#pragma once
#include <string>

#include "tools/scene_compiler/scene_compiler.h"

struct aiScene;

namespace scenec {

// Reads and decodes the texture a material names: "*N" or an embedded file name from the scene,
// else a file relative to the model's folder, else (for a path from another machine) the file
// of its name in the model's folder. Returns false with the reason in problem; on success
// problem may still say how it was found or what was lost (an alpha channel).
bool LoadTexture(const aiScene& scene, const std::string& folder, const std::string& source, TextureFile& out,
                 std::string& problem);

// The texture as a 24-bit bottom-up BMP file (its alpha dropped).
std::vector<uint8_t> EncodeBmp24(const TextureFile& texture);

}  // namespace scenec
