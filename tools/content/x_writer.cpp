// Text .x writing: the header, then Frame / FrameTransformMatrix / Mesh with its MeshNormals,
// MeshTextureCoords and MeshMaterialList children, numbers in plain decimal.
// Depends on: x_writer.h, file_output.h.
#include "tools/content/x_writer.h"

#include <cstdio>

#include "tools/content/file_output.h"

namespace xfile {
namespace {

// A float as a decimal that reads back exactly. It always has a decimal point or an exponent:
// some readers take "2,0" in a comma-separated list for the number 2.0.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string s = text;
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// "a;b;c;" for a vector; separator "," between list items, ";" after the last.
template <size_t N>
void WriteVectors(std::string& s, const std::vector<std::array<float, N>>& items) {
  s += "  " + std::to_string(items.size()) + ";\n";
  for (size_t i = 0; i < items.size(); ++i) {
    s += "  ";
    for (float v : items[i]) s += Number(v) + ";";
    s += i + 1 < items.size() ? ",\n" : ";\n";
  }
}

void WriteFaces(std::string& s, const std::vector<std::vector<uint32_t>>& faces) {
  s += "  " + std::to_string(faces.size()) + ";\n";
  for (size_t i = 0; i < faces.size(); ++i) {
    s += "  " + std::to_string(faces[i].size()) + ";";
    for (size_t k = 0; k < faces[i].size(); ++k) s += std::to_string(faces[i][k]) + (k + 1 < faces[i].size() ? "," : "");
    s += i + 1 < faces.size() ? ";,\n" : ";;\n";
  }
}

void WriteMaterial(std::string& s, const Material& m) {
  s += "  Material {\n   ";
  for (float v : m.diffuse) s += Number(v) + ";";
  s += ";\n   " + Number(m.power) + ";\n   ";
  for (float v : m.specular) s += Number(v) + ";";
  s += ";\n   ";
  for (float v : m.emissive) s += Number(v) + ";";
  s += ";\n";
  if (!m.texture.empty()) {
    s += "   TextureFilename { \"" + m.texture + "\"; }\n";
  }
  s += "  }\n";
}

}  // namespace

std::string WriteText(const Mesh& mesh) {
  std::string s = "xof 0303txt 0032\n";
  if (mesh.framed) {
    s += "Frame Root {\n FrameTransformMatrix {\n  ";
    for (size_t i = 0; i < 16; ++i) s += Number(mesh.frame[i]) + (i < 15 ? "," : ";;\n");
    s += " }\n";
  }
  s += "Mesh {\n";
  WriteVectors(s, mesh.positions);
  WriteFaces(s, mesh.faces);
  if (!mesh.normals.empty()) {
    s += " MeshNormals {\n";
    WriteVectors(s, mesh.normals);
    WriteFaces(s, mesh.faces);
    s += " }\n";
  }
  if (!mesh.uvs.empty()) {
    s += " MeshTextureCoords {\n";
    WriteVectors(s, mesh.uvs);
    s += " }\n";
  }
  if (!mesh.materials.empty()) {
    s += " MeshMaterialList {\n  " + std::to_string(mesh.materials.size()) + ";\n  " +
         std::to_string(mesh.faceMaterials.size()) + ";\n";
    for (size_t i = 0; i < mesh.faceMaterials.size(); ++i)
      s += "  " + std::to_string(mesh.faceMaterials[i]) + (i + 1 < mesh.faceMaterials.size() ? ",\n" : ";\n");
    for (const Material& m : mesh.materials) WriteMaterial(s, m);
    s += " }\n";
  }
  s += "}\n";
  if (mesh.framed) s += "}\n";
  return s;
}

bool WriteTextFile(const std::string& path, const Mesh& mesh) {
  const std::string text = WriteText(mesh);
  return content::WriteWholeFile(path, text.data(), text.size());
}

}  // namespace xfile
