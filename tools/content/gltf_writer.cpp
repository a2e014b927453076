// glTF 2.0 text with an embedded buffer (see gltf_writer.h).
#include "tools/content/gltf_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

#include "tools/content/file_output.h"

namespace gltfw {
namespace {

constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += table[n >> 18 & 63];
    out += table[n >> 12 & 63];
    out += i + 1 < bytes.size() ? table[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? table[n & 63] : '=';
  }
  return out;
}

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

template <class T>
std::string List(const T& values) {
  std::ostringstream out;
  out.precision(9);
  out << "[";
  for (size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
  out << "]";
  return out.str();
}

// The buffer and its views and accessors, built as data is added.
class Buffer {
 public:
  // Adds an accessor over the values; returns its index. components: 1 (SCALAR), 2, 3, 4, 16.
  template <class T>
  int Add(const std::vector<T>& values, int components, int componentType, bool bounds = false,
          int target = 0) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    const size_t offset = bytes_.size();
    bytes_.resize(offset + values.size() * sizeof(T));
    std::memcpy(bytes_.data() + offset, values.data(), values.size() * sizeof(T));
    std::ostringstream view;
    view << "{\"buffer\":0,\"byteOffset\":" << offset << ",\"byteLength\":" << values.size() * sizeof(T);
    if (target) view << ",\"target\":" << target;
    view << "}";
    views_.push_back(view.str());
    static const char* types[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
    std::ostringstream acc;
    acc.precision(9);
    acc << "{\"bufferView\":" << views_.size() - 1 << ",\"componentType\":" << componentType
        << ",\"count\":" << values.size() / size_t(components) << ",\"type\":\""
        << (components == 16 ? "MAT4" : types[components]) << "\"";
    if (bounds) {
      std::vector<float> lo(size_t(components), std::numeric_limits<float>::max()), hi(size_t(components), -lo[0]);
      for (size_t i = 0; i < values.size(); ++i) {
        lo[i % size_t(components)] = std::min(lo[i % size_t(components)], float(values[i]));
        hi[i % size_t(components)] = std::max(hi[i % size_t(components)], float(values[i]));
      }
      acc << ",\"min\":" << List(lo) << ",\"max\":" << List(hi);
    }
    acc << "}";
    accessors_.push_back(acc.str());
    return int(accessors_.size() - 1);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const std::vector<std::string>& Views() const { return views_; }
  const std::vector<std::string>& Accessors() const { return accessors_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<std::string> views_, accessors_;
};

std::string Join(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

}  // namespace

std::string ToGltf(const Model& model) {
  Buffer buffer;
  std::vector<std::string> meshes, materials, images, textures, cameras, lights, skins, nodes, animations;

  for (const Material& m : model.materials) {
    std::string s = "{\"name\":" + Quoted(m.name) + ",\"pbrMetallicRoughness\":{\"baseColorFactor\":" +
                    List(m.color) + ",\"metallicFactor\":0";
    if (!m.texture.empty()) {
      s += ",\"baseColorTexture\":{\"index\":" + std::to_string(textures.size()) + "}";
      textures.push_back("{\"source\":" + std::to_string(images.size()) + "}");
      images.push_back("{\"uri\":" + Quoted(m.texture) + "}");
    }
    s += "}";
    if (m.blend) s += ",\"alphaMode\":\"BLEND\"";
    materials.push_back(s + "}");
  }
  for (const Mesh& m : model.meshes) {
    std::string attributes = "\"POSITION\":" + std::to_string(buffer.Add(m.positions, 3, kFloat, true, 34962));
    if (!m.normals.empty()) attributes += ",\"NORMAL\":" + std::to_string(buffer.Add(m.normals, 3, kFloat, false, 34962));
    if (!m.uvs.empty()) attributes += ",\"TEXCOORD_0\":" + std::to_string(buffer.Add(m.uvs, 2, kFloat, false, 34962));
    if (!m.joints.empty()) {
      attributes += ",\"JOINTS_0\":" + std::to_string(buffer.Add(m.joints, 4, kUnsignedShort, false, 34962));
      attributes += ",\"WEIGHTS_0\":" + std::to_string(buffer.Add(m.weights, 4, kFloat, false, 34962));
    }
    std::string p = "{\"attributes\":{" + attributes + "},\"indices\":" +
                    std::to_string(buffer.Add(m.indices, 1, kUnsignedInt, false, 34963));
    if (m.material >= 0) p += ",\"material\":" + std::to_string(m.material);
    if (!m.targets.empty()) {
      std::vector<std::string> targets;
      for (const std::vector<float>& t : m.targets)
        targets.push_back("{\"POSITION\":" + std::to_string(buffer.Add(t, 3, kFloat, true)) + "}");
      p += ",\"targets\":" + Join(targets);
    }
    std::string mesh = "{\"name\":" + Quoted(m.name) + ",\"primitives\":[" + p + "}]";
    if (!m.targetWeights.empty()) mesh += ",\"weights\":" + List(m.targetWeights);
    meshes.push_back(mesh + "}");
  }
  for (const Camera& c : model.cameras) {
    std::ostringstream s;
    s.precision(9);
    s << "{\"name\":" << Quoted(c.name) << ",\"type\":\"perspective\",\"perspective\":{\"yfov\":" << c.yfov
      << ",\"aspectRatio\":" << c.aspect << ",\"znear\":" << c.znear << ",\"zfar\":" << c.zfar << "}}";
    cameras.push_back(s.str());
  }
  for (const Light& l : model.lights) {
    std::ostringstream s;
    s << "{\"name\":" << Quoted(l.name) << ",\"type\":" << Quoted(l.type) << ",\"color\":" << List(l.color)
      << ",\"intensity\":" << l.intensity << "}";
    lights.push_back(s.str());
  }
  for (const Skin& k : model.skins)
    skins.push_back("{\"joints\":" + List(k.joints) +
                    ",\"inverseBindMatrices\":" + std::to_string(buffer.Add(k.inverseBinds, 16, kFloat)) + "}");
  for (const Node& n : model.nodes) {
    std::string s = "{\"name\":" + Quoted(n.name) + ",\"translation\":" + List(n.translation) +
                    ",\"rotation\":" + List(n.rotation) + ",\"scale\":" + List(n.scale);
    if (n.mesh >= 0) s += ",\"mesh\":" + std::to_string(n.mesh);
    if (n.camera >= 0) s += ",\"camera\":" + std::to_string(n.camera);
    if (n.skin >= 0) s += ",\"skin\":" + std::to_string(n.skin);
    if (n.light >= 0) s += ",\"extensions\":{\"KHR_lights_punctual\":{\"light\":" + std::to_string(n.light) + "}}";
    if (!n.children.empty()) s += ",\"children\":" + List(n.children);
    nodes.push_back(s + "}");
  }
  for (const Animation& a : model.animations) {
    std::vector<std::string> samplers, channels;
    for (const Channel& c : a.channels) {
      const int input = buffer.Add(c.times, 1, kFloat, true);
      const int components = c.path == "rotation" ? 4 : c.path == "weights" ? 1 : 3;
      const int output = buffer.Add(c.values, components, kFloat);
      samplers.push_back("{\"input\":" + std::to_string(input) + ",\"output\":" + std::to_string(output) +
                         ",\"interpolation\":" + Quoted(c.interpolation) + "}");
      channels.push_back("{\"sampler\":" + std::to_string(samplers.size() - 1) + ",\"target\":{\"node\":" +
                         std::to_string(c.node) + ",\"path\":" + Quoted(c.path) + "}}");
    }
    animations.push_back("{\"name\":" + Quoted(a.name) + ",\"samplers\":" + Join(samplers) +
                         ",\"channels\":" + Join(channels) + "}");
  }

  std::string out = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"demo model writer\"}";
  if (!lights.empty())
    out += ",\"extensionsUsed\":[\"KHR_lights_punctual\"],\"extensions\":{\"KHR_lights_punctual\":{\"lights\":" +
           Join(lights) + "}}";
  out += ",\"scene\":0,\"scenes\":[{\"nodes\":" + List(model.roots) + "}]";
  out += ",\"nodes\":" + Join(nodes);
  if (!meshes.empty()) out += ",\"meshes\":" + Join(meshes);
  if (!materials.empty()) out += ",\"materials\":" + Join(materials);
  if (!textures.empty()) out += ",\"textures\":" + Join(textures) + ",\"images\":" + Join(images);
  if (!cameras.empty()) out += ",\"cameras\":" + Join(cameras);
  if (!skins.empty()) out += ",\"skins\":" + Join(skins);
  if (!animations.empty()) out += ",\"animations\":" + Join(animations);
  // The views and accessors were made while the items above were written.
  out += ",\"accessors\":" + Join(buffer.Accessors()) + ",\"bufferViews\":" + Join(buffer.Views());
  out += ",\"buffers\":[{\"byteLength\":" + std::to_string(buffer.Bytes().size()) +
         ",\"uri\":\"data:application/octet-stream;base64," + Base64(buffer.Bytes()) + "\"}]}";
  return out;
}

bool WriteGltf(const std::string& path, const Model& model) {
  const std::string text = ToGltf(model);
  return content::WriteWholeFile(path, text.data(), text.size());
}

}  // namespace gltfw
