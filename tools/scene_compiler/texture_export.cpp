// Reading, decoding and BMP writing of model textures (see texture_export.h).
#include "tools/scene_compiler/texture_export.h"

#include <assimp/scene.h>

#include <fstream>
#include <iterator>

#include "platform/image/bmp_encoder.h"
#include "platform/image/image.h"
#include "tools/scene_compiler/io_system.h"

namespace scenec {
namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  ReadModelFile(path, &bytes, &error);
  return bytes;
}

}  // namespace

bool LoadTexture(const aiScene& scene, const std::string& folder, const std::string& source, TextureFile& out,
                 std::string& problem) {
  image::Image decoded;
  std::string found;  // how the file was found, when not at its path
  if (const aiTexture* embedded = scene.GetEmbeddedTexture(source.c_str())) {
    if (embedded->mHeight == 0) {
      image::Decode(reinterpret_cast<const uint8_t*>(embedded->pcData), embedded->mWidth, &decoded);
    } else if (image::SizeAcceptable(embedded->mWidth, embedded->mHeight)) {
      decoded.width = int(embedded->mWidth), decoded.height = int(embedded->mHeight);
      for (size_t i = 0; i < size_t(decoded.width) * decoded.height; ++i) {
        const aiTexel& t = embedded->pcData[i];
        decoded.pixels.push_back(uint32_t(t.a) << 24 | uint32_t(t.r) << 16 | uint32_t(t.g) << 8 | t.b);
      }
    }
    if (!decoded) {
      problem = "(embedded) cannot be decoded";
      return false;
    }
  } else {
    std::string path = source;
    for (char& c : path)
      if (c == '\\') c = '/';
    if (path.rfind("file://", 0) == 0) path = path.substr(7);
    std::vector<uint8_t> bytes = ReadBytes(path.size() && path[0] == '/' ? path : folder + path);
    // A path from the machine the model was made on (D:\maps\wood.png, /home/me/wood.png):
    // the file of that name beside the model.
    const std::string fileName = path.substr(path.rfind('/') + 1);
    if (bytes.empty() && fileName != path && !fileName.empty()) {
      bytes = ReadBytes(folder + fileName);
      if (!bytes.empty()) found = "not at its path; the file \"" + fileName + "\" beside the model is used";
    }
    if (bytes.empty()) {
      problem = "is missing";
      return false;
    }
    if (!image::Decode(bytes.data(), bytes.size(), &decoded)) {
      problem = "cannot be decoded";
      return false;
    }
  }
  out.width = decoded.width;
  out.height = decoded.height;
  out.pixels = std::move(decoded.pixels);
  problem = found;
  for (uint32_t p : out.pixels) {
    if (p >> 24 != 0xFF && decoded.hasAlpha) {
      problem += (problem.empty() ? "" : "; ") + std::string("its transparency is not carried over");
      break;
    }
  }
  return true;
}

std::vector<uint8_t> EncodeBmp24(const TextureFile& t) { return image::EncodeBmp24(t.width, t.height, t.pixels); }

}  // namespace scenec
