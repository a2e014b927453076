// Reading .3ds chunks into C3ds, its normals and adjacency, vertex buffers and drawing (see c3ds.h).
#include "extras/c3ds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3dx/texture.h"
#include "platform/os/dialogs.h"
#include "platform/os/paths.h"

namespace {

// Chunk ids the loader reads.
enum : uint16_t {
  kPrimary = 0x4D4D,
  kVersion = 0x0002,
  kEditor = 0x3D3D,
  kMaterial = 0xAFFF,
  kMatName = 0xA000,
  kMatAmbient = 0xA010,
  kMatDiffuse = 0xA020,
  kMatSpecular = 0xA030,
  kMatShininess = 0xA040,
  kMatShininessStrength = 0xA041,
  kMatSelfIllum = 0xA084,
  kMatTextureMap = 0xA200,
  kMatMapFile = 0xA300,
  kObject = 0x4000,
  kTriMesh = 0x4100,
  kVertexList = 0x4110,
  kFaceList = 0x4120,
  kFaceMaterial = 0x4130,
  kUvList = 0x4140,
  // Colour and percentage sub-chunks.
  kColorFloat = 0x0010,
  kColor24 = 0x0011,
  kColor24Gamma = 0x0012,
  kColorFloatGamma = 0x0013,
  kPercentInt = 0x0030,
  kPercentFloat = 0x0031,
};

constexpr size_t kHeader = 6;
constexpr size_t kNameField = sizeof(z3ds_MaterialInfo::name);

// A bounded view of the file: one chunk's data. Reads past the end yield zeros and mark the view
// as overrun, so a damaged count or length never reads outside the file.
struct Span {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  bool overrun = false;

  size_t Left() const { return size - pos; }
  bool Take(void* out, size_t n) {
    if (n > Left()) {
      overrun = true;
      pos = size;
      std::memset(out, 0, n);
      return false;
    }
    std::memcpy(out, data + pos, n);
    pos += n;
    return true;
  }
  uint8_t U8() {
    uint8_t v;
    Take(&v, 1);
    return v;
  }
  uint16_t U16() {
    uint8_t b[2];
    Take(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  uint32_t U32() {
    const uint32_t low = U16();  // the two halves are read in order, low half first
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  float F32() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // A zero-terminated string, or the rest of the data; kept to the field (254 characters and
  // the terminator), the rest skipped. Returns whether the terminator was found.
  bool Name(char (&field)[kNameField]) {
    size_t n = 0;
    bool terminated = false;
    while (pos < size && !terminated) {
      const char c = static_cast<char>(data[pos++]);
      terminated = c == 0;
      if (!terminated && n + 1 < kNameField) field[n++] = c;
    }
    field[n] = 0;
    return terminated;
  }
};

// The next chunk of a level: its id and its data. A chunk that claims more bytes than the level
// has left is damage: it is read as far as the level goes, and the level ends with it. A length
// shorter than the header, or a header cut short, ends the level at once.
bool NextChunk(Span& level, uint16_t& id, Span& chunk, bool& damaged) {
  if (level.Left() < kHeader) {
    if (level.Left() > 0) damaged = true;
    level.pos = level.size;
    return false;
  }
  id = level.U16();
  const uint32_t length = level.U32();
  if (length < kHeader) {
    damaged = true;
    level.pos = level.size;
    return false;
  }
  size_t size = length - kHeader;
  if (size > level.Left()) {
    damaged = true;
    size = level.Left();
  }
  chunk = Span{level.data + level.pos, size};
  level.pos += size;
  return true;
}

// Reads a colour sub-chunk (24-bit or float) as (r, g, b, 1). The first colour sub-chunk wins.
void ReadColor(Span chunk, float (&rgba)[4], bool& damaged) {
  uint16_t id;
  Span sub;
  while (NextChunk(chunk, id, sub, damaged)) {
    if (id == kColor24 || id == kColor24Gamma) {
      if (sub.Left() < 3) break;
      for (int i = 0; i < 3; ++i) rgba[i] = sub.U8() / 255.0f;
    } else if (id == kColorFloat || id == kColorFloatGamma) {
      if (sub.Left() < 12) break;
      for (int i = 0; i < 3; ++i) rgba[i] = sub.F32();
    } else {
      continue;
    }
    rgba[3] = 1.0f;
    return;
  }
}

// The percentage of a percentage sub-chunk (integer or float form); false when there is none.
bool ReadPercent(Span chunk, float& percent, bool& damaged) {
  uint16_t id;
  Span sub;
  while (NextChunk(chunk, id, sub, damaged)) {
    if (id == kPercentInt && sub.Left() >= 2) {
      percent = static_cast<float>(sub.U16());
      return true;
    }
    if (id == kPercentFloat && sub.Left() >= 4) {
      percent = sub.F32();
      return true;
    }
  }
  return false;
}

void ReadMaterial(Span chunk, z3ds_MaterialInfo& m, bool& damaged) {
  uint16_t id;
  Span sub;
  while (NextChunk(chunk, id, sub, damaged)) {
    float percent = 0.0f;
    switch (id) {
      case kMatName: sub.Name(m.name); break;
      case kMatAmbient: ReadColor(sub, m.ambient, damaged); break;
      case kMatDiffuse: ReadColor(sub, m.diffuse, damaged); break;
      case kMatSpecular: ReadColor(sub, m.specular, damaged); break;
      case kMatShininess:
        if (ReadPercent(sub, percent, damaged)) m.shininess = percent;
        break;
      case kMatShininessStrength:
        if (ReadPercent(sub, percent, damaged)) {
          for (int i = 0; i < 3; ++i) m.specular[i] *= 0.01f * percent;
          m.specular[3] = 1.0f;
        }
        break;
      case kMatSelfIllum:
        if (ReadPercent(sub, percent, damaged)) {
          for (int i = 0; i < 3; ++i) m.emissive[i] = m.diffuse[i] * 0.01f * percent;
          m.emissive[3] = 1.0f;
        }
        break;
      case kMatTextureMap: {
        uint16_t mapId;
        Span map;
        while (NextChunk(sub, mapId, map, damaged))
          if (mapId == kMatMapFile) map.Name(m.textureFile);
        break;
      }
      case kMatMapFile: sub.Name(m.textureFile); break;
      default: break;
    }
  }
}

// A list of count records of the given size after a uint16 count; false (damage) when the chunk
// cannot hold them. Nothing is allocated before the check.
bool ListFits(Span& chunk, size_t recordSize, uint16_t& count) {
  count = chunk.U16();
  return !chunk.overrun && size_t(count) * recordSize <= chunk.Left();
}

// A uint16 count and count records of n floats into values; false (damage, nothing read) when
// the chunk cannot hold them.
bool ReadFloatList(Span& chunk, size_t n, std::vector<float>& values, int32_t& count) {
  uint16_t records = 0;
  if (!ListFits(chunk, n * 4, records)) return false;
  values.resize(size_t(records) * n);
  for (float& f : values) f = chunk.F32();
  count = records;
  return true;
}

// A material name: the object takes the first material of that name (-1 when none has it) and
// whether it names a texture. The chunk's face list is not read: the whole object uses it.
void ReadFaceMaterial(Span chunk, z3ds_Object& o, const std::vector<z3ds_MaterialInfo>& materials) {
  char name[kNameField];
  chunk.Name(name);
  o.materialId = -1;
  o.hasTexture = false;
  for (size_t i = 0; i < materials.size(); ++i) {
    if (std::strcmp(materials[i].name, name) == 0) {
      o.materialId = static_cast<int32_t>(i);
      o.hasTexture = materials[i].textureFile[0] != 0;
      return;
    }
  }
}

void ReadTriMesh(Span chunk, z3ds_Object& o, const std::vector<z3ds_MaterialInfo>& materials, bool& damaged) {
  uint16_t id;
  Span sub, material;
  while (NextChunk(chunk, id, sub, damaged)) {
    uint16_t count = 0;
    switch (id) {
      case kVertexList:
        if (!ReadFloatList(sub, 3, o.vertices, o.vertexCount)) {
          damaged = true;
          return;
        }
        break;
      case kFaceList:
        if (!ListFits(sub, 8, count)) {
          damaged = true;
          return;
        }
        o.faces.resize(size_t(count) * 3);
        for (size_t f = 0; f < count; ++f) {
          for (int k = 0; k < 3; ++k) o.faces[f * 3 + k] = sub.U16();
          sub.U16();  // edge flags
        }
        o.faceCount = count;
        // The face material chunks usually follow the faces inside this chunk.
        for (uint16_t faceId; NextChunk(sub, faceId, material, damaged);)
          if (faceId == kFaceMaterial) ReadFaceMaterial(material, o, materials);
        break;
      case kFaceMaterial: ReadFaceMaterial(sub, o, materials); break;
      case kUvList:
        if (!ReadFloatList(sub, 2, o.uvs, o.uvCount)) {
          damaged = true;
          return;
        }
        break;
      default: break;
    }
  }
}

// Faces must name vertices of their object; the face list ends at the first face that does not
// (with the vertex list missing or cut short, that is the first face).
void KeepValidFaces(z3ds_Object& o, bool& damaged) {
  for (int32_t f = 0; f < o.faceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      if (o.faces[size_t(f) * 3 + k] >= o.vertexCount) {
        damaged = true;
        o.faceCount = f;
        o.faces.resize(size_t(f) * 3);
        return;
      }
    }
  }
}

void ReadEditor(Span chunk, std::vector<z3ds_MaterialInfo>& materials, std::vector<z3ds_Object>& objects,
                bool& damaged) {
  uint16_t id;
  Span sub;
  while (NextChunk(chunk, id, sub, damaged)) {
    if (id == kMaterial) {
      z3ds_MaterialInfo m;
      ReadMaterial(sub, m, damaged);
      materials.push_back(m);
    } else if (id == kObject) {
      z3ds_Object o;
      if (!sub.Name(o.name)) damaged = true;  // the chunk ends inside the name
      uint16_t meshId;
      Span mesh;
      while (NextChunk(sub, meshId, mesh, damaged))
        if (meshId == kTriMesh) ReadTriMesh(mesh, o, materials, damaged);
      KeepValidFaces(o, damaged);
      objects.push_back(std::move(o));
    }
  }
}

// The corners of face f of an object as positions.
const float* Corner(const z3ds_Object& o, size_t f, int k) { return &o.vertices[size_t(o.faces[f * 3 + k]) * 3]; }

void FaceNormal(const z3ds_Object& o, size_t f, float (&n)[3]) {
  const float* a = Corner(o, f, 0);
  const float* b = Corner(o, f, 1);
  const float* c = Corner(o, f, 2);
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
}

void Normalise(float* n) {
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length > 0.0f)
    for (int i = 0; i < 3; ++i) n[i] /= length;
}

// (x, y, z) -> (x, z, -y) for every triple of the array.
void SwapTriples(float* v, size_t triples) {
  for (size_t i = 0; i < triples; ++i, v += 3) {
    const float y = v[1];
    v[1] = v[2];
    v[2] = -y;
  }
}

}  // namespace

int texture::Load(const char* fileName, uint32_t, IDirect3DDevice8* device) {
  tex_.reset();
  if (device && D3DXCreateTextureFromFileExA(device, fileName, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_R8G8B8,
                                             D3DPOOL_DEFAULT, D3DX_FILTER_BOX, D3DX_FILTER_BOX, 0xFF000000u,
                                             nullptr, nullptr, tex_.put()) == D3D_OK)
    return 1;
  tex_.reset();
  os::MessageBox(fileName, "Nenájdený súbor");
  return 0;
}

void texture::SetTexture(DWORD stage, IDirect3DDevice8* device) const { device->SetTexture(stage, tex_.get()); }

C3ds::C3ds(const char* path, uint32_t loadFlags, bool flatNormals, bool withAdjacency)
    : withAdjacency(withAdjacency), flatNormals(flatNormals), loadFlags_(loadFlags) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!os::ReadFile(path, &bytes, &error)) {
    os::MessageBox("Unable to find the file: " + std::string(path) + "!", "Error");
    return;
  }
  Read(bytes, path);
}

C3ds::~C3ds() = default;

void C3ds::Read(std::span<const uint8_t> file, const char* path) {
  failed = 0;
  Span whole{file.data(), file.size()};
  uint16_t id = whole.U16();
  if (whole.overrun || id != kPrimary) {
    failed = 1;
    os::MessageBox("Unable to load PRIMARY chuck from file: " + std::string(path) + "!", "Error");
    return;
  }
  // The primary chunk's length may be damaged too: it is held to the file, and the damage noted.
  const uint32_t length = whole.U32();
  bool damaged = whole.overrun || length < kHeader || length - kHeader > whole.Left();
  Span primary{whole.data + whole.pos, damaged ? whole.Left() : length - kHeader};
  if (length < kHeader) primary.size = 0;

  Span sub;
  while (NextChunk(primary, id, sub, damaged)) {
    if (id == kVersion) {
      if (sub.U32() > 3)
        os::MessageBox("This 3DS file is over version 3 so it may load incorrectly", "Warning");
    } else if (id == kEditor) {
      ReadEditor(sub, materials, objects, damaged);
    }
  }
  if (damaged) failed = 1;

  if (withAdjacency) ComputeAdjacency();
  ComputeNormals();

  // Texture files lie next to the model; they are loaded on the device CreateBuffers receives.
  const std::string model(path);
  const size_t slash = model.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : model.substr(0, slash + 1);
  textures.clear();
  texturePaths_.clear();
  for (size_t i = 0; i < materials.size(); ++i) {
    textures.push_back(std::make_unique<texture>());
    texturePaths_.push_back(materials[i].textureFile[0] ? (folder + materials[i].textureFile).substr(0, 300) : "");
    materials[i].textureId = static_cast<int32_t>(i);
  }
}

// Neighbour k of face j is a face sharing j's edge k (vertices k and k + 1 mod 3, either order):
// the last such face after j, else the last one before j; -1 without one. Found through a
// sorted edge list instead of comparing every pair of faces.
void C3ds::ComputeAdjacency() {
  struct Edge {
    uint32_t low, high;
    int32_t face, k;
  };
  for (z3ds_Object& o : objects) {
    o.facePlanes.assign(size_t(o.faceCount), z3ds_FacePlane{});
    std::vector<Edge> edges;
    edges.reserve(size_t(o.faceCount) * 3);
    for (int32_t f = 0; f < o.faceCount; ++f) {
      for (int k = 0; k < 3; ++k) {
        const uint32_t a = o.faces[size_t(f) * 3 + k], b = o.faces[size_t(f) * 3 + (k + 1) % 3];
        edges.push_back({std::min(a, b), std::max(a, b), f, k});
      }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
      return x.low != y.low ? x.low < y.low : x.high != y.high ? x.high < y.high : x.face < y.face;
    });
    for (size_t begin = 0; begin < edges.size();) {
      size_t end = begin;
      while (end < edges.size() && edges[end].low == edges[begin].low && edges[end].high == edges[begin].high) ++end;
      for (size_t i = begin; i < end; ++i) {
        int32_t after = -1, before = -1;
        for (size_t j = begin; j < end; ++j) {
          if (edges[j].face > edges[i].face) after = std::max(after, edges[j].face);
          if (edges[j].face < edges[i].face) before = std::max(before, edges[j].face);
        }
        o.facePlanes[size_t(edges[i].face)].neighbour[edges[i].k] = after >= 0 ? after : before;
      }
      begin = end;
    }
  }
}

// Face normals are the unnormalised cross products of the edges; planes (with adjacency) use them
// normalised. Vertex normals average the normals of the faces around each vertex, normalised.
// With flat normals each face keeps its own unit normal for its three corners instead.
void C3ds::ComputeNormals() {
  for (z3ds_Object& o : objects) {
    const size_t faces = size_t(o.faceCount);
    std::vector<float> sum(size_t(o.vertexCount) * 3, 0.0f);
    std::vector<int> uses(size_t(o.vertexCount), 0);
    if (flatNormals) o.normals.assign(faces * 3, 0.0f);
    for (size_t f = 0; f < faces; ++f) {
      float n[3];
      FaceNormal(o, f, n);
      for (int k = 0; k < 3; ++k) {
        const size_t v = o.faces[f * 3 + k];
        for (int i = 0; i < 3; ++i) sum[v * 3 + i] += n[i];
        ++uses[v];
      }
      float unit[3] = {n[0], n[1], n[2]};
      Normalise(unit);
      if (withAdjacency) {
        z3ds_FacePlane& p = o.facePlanes[f];
        std::copy(unit, unit + 3, p.normal);
        const float* a = Corner(o, f, 0);
        p.distance = -(unit[0] * a[0] + unit[1] * a[1] + unit[2] * a[2]);
      }
      if (flatNormals) std::copy(unit, unit + 3, &o.normals[f * 3]);
    }
    if (flatNormals) continue;
    o.normals.assign(sum.size(), 0.0f);
    for (size_t v = 0; v < uses.size(); ++v) {
      if (uses[v] == 0) continue;
      for (int i = 0; i < 3; ++i) o.normals[v * 3 + i] = sum[v * 3 + i] / float(uses[v]);
      Normalise(&o.normals[v * 3]);
    }
  }
}

void C3ds::Scale(float factor) {
  for (z3ds_Object& o : objects)
    for (float& f : o.vertices) f *= factor;
}

int C3ds::CreateBuffers(IDirect3DDevice8* device) {
  for (size_t i = 0; i < materials.size() && i < texturePaths_.size(); ++i)
    if (!texturePaths_[i].empty() && !textures[i]->Load(texturePaths_[i].c_str(), loadFlags_, device)) failed = 1;

  struct Vertex {
    float position[3], normal[3], u, v;
  };
  static_assert(sizeof(Vertex) == 32);
  for (const z3ds_Object& o : objects) {
    z3ds_DXobj dx;
    dx.hasTexture = o.hasTexture && o.uvCount > 0;
    dx.materialId = o.materialId;
    // The face list as it is now: empty once an earlier call has freed the arrays.
    const size_t corners = o.faces.size() / 3 * 3;
    dx.faceCount = static_cast<int32_t>(corners / 3);
    if (corners > 0) {
      const UINT bytes = static_cast<UINT>(corners * sizeof(Vertex));
      if (device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                                     D3DPOOL_DEFAULT, dx.vertexBuffer.put()) != D3D_OK)
        return 0;
      BYTE* data = nullptr;
      if (dx.vertexBuffer->Lock(0, 0, &data, 0) != D3D_OK) return 0;
      Vertex* out = reinterpret_cast<Vertex*>(data);
      for (size_t c = 0; c < corners; ++c) {
        const size_t v = o.faces[c];
        Vertex& w = out[c];
        std::copy_n(&o.vertices[v * 3], 3, w.position);
        std::copy_n(&o.normals[(flatNormals ? c / 3 : v) * 3], 3, w.normal);
        // A vertex beyond the texture coordinate list gets (0, 0).
        const bool uv = dx.hasTexture && v < size_t(o.uvCount);
        w.u = uv ? o.uvs[v * 2] : 0.0f;
        w.v = uv ? 1.0f - o.uvs[v * 2 + 1] : 0.0f;
      }
      dx.vertexBuffer->Unlock();
    }
    buffers.push_back(std::move(dx));
  }
  for (z3ds_Object& o : objects) {
    o.vertices = {};
    o.normals = {};
    o.uvs = {};
    o.faces = {};
    o.facePlanes = {};
  }
  return 1;
}

void C3ds::Draw(int mode, bool setMaterial, DWORD vertexShader, IDirect3DDevice8* device) {
  for (const z3ds_DXobj& b : buffers) {
    // Without a material the buffer draws with the states as it finds them.
    const bool hasMaterial = b.materialId >= 0 && size_t(b.materialId) < materials.size();
    if (hasMaterial) {
      const z3ds_MaterialInfo& m = materials[size_t(b.materialId)];
      if (setMaterial) {
        D3DMATERIAL8 material{};
        material.Diffuse = material.Ambient = {m.diffuse[0], m.diffuse[1], m.diffuse[2], 1.0f};
        device->SetMaterial(&material);
      }
      if (mode == 0) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
      } else if (mode == 1) {
        const size_t t = size_t(m.textureId);
        if (b.hasTexture && t < textures.size()) {
          textures[t]->SetTexture(0, device);
          device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
          device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
          device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
          device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        } else {
          device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        }
      }
    }
    if (b.vertexBuffer) {
      device->SetStreamSource(0, b.vertexBuffer.get(), 32);
      device->SetVertexShader(vertexShader);
      UINT start = 0;
      int left = b.faceCount;
      for (; left > kBatchTriangles; left -= kBatchTriangles, start += 3 * kBatchTriangles)
        device->DrawPrimitive(D3DPT_TRIANGLELIST, start, kBatchTriangles);
      device->DrawPrimitive(D3DPT_TRIANGLELIST, start, static_cast<UINT>(left));
    }
    if (hasMaterial && mode == 1) device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  }
  if (setMaterial) {
    D3DMATERIAL8 white{};
    white.Diffuse = white.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&white);
  }
}

void C3ds::MarkLitFaces(const float light[3]) {
  for (z3ds_Object& o : objects)
    for (z3ds_FacePlane& p : o.facePlanes)
      p.lit = light[0] * p.normal[0] + light[1] * p.normal[1] + light[2] * p.normal[2] + p.distance > 0.0f;
}

void C3ds::FindSilhouette() {
  for (z3ds_Object& o : objects) {
    o.silhouette.clear();
    for (size_t f = 0; f < o.facePlanes.size() && f * 3 + 2 < o.faces.size(); ++f) {
      const z3ds_FacePlane& p = o.facePlanes[f];
      if (!p.lit) continue;
      for (int k = 0; k < 3; ++k) {
        const int32_t n = p.neighbour[k];
        if (n < 0 || !o.facePlanes[size_t(n)].lit) o.silhouette.push_back({o.faces[f * 3 + k], o.faces[f * 3 + (k + 1) % 3]});
      }
    }
  }
}

void C3ds::SwapYZ() {
  for (z3ds_Object& o : objects) {
    SwapTriples(o.vertices.data(), o.vertices.size() / 3);
    SwapTriples(o.normals.data(), o.normals.size() / 3);
    for (z3ds_FacePlane& p : o.facePlanes) SwapTriples(p.normal, 1);
  }
}
