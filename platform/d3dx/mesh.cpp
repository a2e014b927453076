// Meshes (see mesh.h). Loading: the file is read whole through the bounded reader, parsed into
// data objects (x_file.h), and every Mesh (at the top or inside Frames) is added with its frame
// transform: vertices in file order and never merged (a vertex used with two normals becomes
// two), polygons fanned into triangles (v0, vi, vi+1), texture coordinates as stored. Faces are
// then grouped by material.
// Depends on: platform/d3dx/mesh.h, platform/d3dx/x_file.h, platform/d3dx/math.h,
// platform/d3dx/object.h, platform/d3d/vertex_layout.h, platform/os/paths.h.
#include "platform/d3dx/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d/vertex_layout.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/object.h"
#include "platform/d3dx/x_file.h"
#include "platform/os/paths.h"
#include "platform/os/report.h"
#include "platform/os/settings.h"

namespace d3dx {
namespace {

constexpr DWORD kMax16BitVertices = 0x10000;

// Byte offset and size of the element for an input register in an FVF layout; size 0 if absent.
struct Slot {
  int offset = 0;
  int size = 0;
};
Slot FindSlot(const d3d::VertexLayout& layout, DWORD reg) {
  const d3d::VertexElement* e = layout.Find(reg);
  return e ? Slot{e->offset, d3d::TypeSize(e->type)} : Slot{};
}

// Runs of equal attributes in a face order grouped by attribute, with the vertex range each uses.
std::vector<D3DXATTRIBUTERANGE> AttributeRanges(const std::vector<DWORD>& attributes,
                                                const std::vector<uint32_t>& indices) {
  std::vector<D3DXATTRIBUTERANGE> table;
  for (DWORD f = 0; f < attributes.size(); ++f) {
    if (table.empty() || table.back().AttribId != attributes[f]) table.push_back({attributes[f], f, 0, 0, 0});
    table.back().FaceCount++;
  }
  for (D3DXATTRIBUTERANGE& r : table) {
    uint32_t lo = UINT32_MAX, hi = 0;
    for (DWORD i = r.FaceStart * 3; i < (r.FaceStart + r.FaceCount) * 3; ++i)
      lo = std::min(lo, indices[i]), hi = std::max(hi, indices[i]);
    r.VertexStart = lo;
    r.VertexCount = hi - lo + 1;
  }
  return table;
}

class Mesh final : public RefCounted<ID3DXMesh> {
 public:
  // Builds the mesh's buffers from vertices in the format fvf and three indices per face;
  // faces must be grouped by attribute. A failure code when the device refuses a buffer.
  static HRESULT Create(IDirect3DDevice8* device, DWORD options, DWORD fvf, const std::vector<uint8_t>& vertices,
                        DWORD numVertices, const std::vector<uint32_t>& indices, std::vector<DWORD> attributes,
                        ID3DXMesh** out) {
    d3d::VertexLayout layout;
    if (!device || !d3d::LayoutFromFvf(fvf, &layout) || layout.pretransformed || numVertices == 0 ||
        indices.empty())
      return D3DERR_INVALIDCALL;
    if (numVertices > kMax16BitVertices) options |= D3DXMESH_32BIT;
    Ref<Mesh> mesh(new Mesh);
    mesh->device_.reset(Share(device));
    mesh->fvf_ = fvf;
    mesh->options_ = options;
    mesh->stride_ = layout.fvfStride;
    mesh->numVertices_ = numVertices;
    mesh->numFaces_ = static_cast<DWORD>(indices.size() / 3);
    BYTE* p = nullptr;
    HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(vertices.size()), 0, fvf, D3DPOOL_MANAGED,
                                            mesh->vertices_.put());
    if (FAILED(hr)) return hr;
    mesh->vertices_->Lock(0, 0, &p, 0);
    std::memcpy(p, vertices.data(), vertices.size());
    mesh->vertices_->Unlock();
    const bool wide = options & D3DXMESH_32BIT;
    const size_t indexSize = wide ? 4 : 2;
    hr = device->CreateIndexBuffer(static_cast<UINT>(indices.size() * indexSize), 0,
                                   wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED, mesh->indices_.put());
    if (FAILED(hr)) return hr;
    mesh->indices_->Lock(0, 0, &p, 0);
    for (size_t i = 0; i < indices.size(); ++i) {
      if (wide) std::memcpy(p + 4 * i, &indices[i], 4);
      else {
        const uint16_t narrow = static_cast<uint16_t>(indices[i]);
        std::memcpy(p + 2 * i, &narrow, 2);
      }
    }
    mesh->indices_->Unlock();
    mesh->table_ = AttributeRanges(attributes, indices);
    mesh->attributes_ = std::move(attributes);
    *out = mesh.get();
    (*out)->AddRef();
    return D3D_OK;
  }

  HRESULT DrawSubset(DWORD attribId) override {
    for (const D3DXATTRIBUTERANGE& r : table_) {
      if (r.AttribId != attribId) continue;
      device_->SetVertexShader(fvf_);
      device_->SetStreamSource(0, vertices_.get(), stride_);
      device_->SetIndices(indices_.get(), 0);
      return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.VertexStart, r.VertexCount, r.FaceStart * 3,
                                           r.FaceCount);
    }
    return D3D_OK;
  }
  DWORD GetNumFaces() override { return numFaces_; }
  DWORD GetNumVertices() override { return numVertices_; }
  DWORD GetFVF() override { return fvf_; }
  DWORD GetOptions() override { return options_; }
  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    *device = Share(device_.get());
    return D3D_OK;
  }

  HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** clone) override {
    if (!clone) return D3DERR_INVALIDCALL;
    d3d::VertexLayout from, to;
    if (!d3d::LayoutFromFvf(fvf_, &from) || !d3d::LayoutFromFvf(fvf, &to) || to.pretransformed)
      return D3DERR_INVALIDCALL;
    std::vector<uint8_t> out(size_t(numVertices_) * to.fvfStride, 0);
    BYTE* in = nullptr;
    vertices_->Lock(0, 0, &in, D3DLOCK_READONLY);
    // Elements both formats have are copied (as far as the shorter one reaches); new ones stay 0.
    for (const d3d::VertexElement& e : to.elements) {
      const Slot src = FindSlot(from, e.reg);
      const int size = std::min(src.size, d3d::TypeSize(e.type));
      if (size <= 0) continue;
      for (DWORD v = 0; v < numVertices_; ++v)
        std::memcpy(&out[size_t(v) * to.fvfStride + e.offset], in + size_t(v) * stride_ + src.offset, size_t(size));
    }
    vertices_->Unlock();
    return Create(device ? device : device_.get(), options, fvf, out, numVertices_, Indices(), attributes_, clone);
  }

  HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = Share(vertices_.get());
    return D3D_OK;
  }
  HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** buffer) override {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = Share(indices_.get());
    return D3D_OK;
  }
  HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override { return vertices_->Lock(0, 0, data, flags); }
  HRESULT UnlockVertexBuffer() override { return vertices_->Unlock(); }
  HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override { return indices_->Lock(0, 0, data, flags); }
  HRESULT UnlockIndexBuffer() override { return indices_->Unlock(); }
  HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* count) override {
    if (!count) return D3DERR_INVALIDCALL;
    if (table) std::copy(table_.begin(), table_.end(), table);
    *count = static_cast<DWORD>(table_.size());
    return D3D_OK;
  }
  HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
    if (!data) return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    return D3D_OK;
  }
  HRESULT UnlockAttributeBuffer() override { return D3D_OK; }

  // The indices as 32-bit values.
  std::vector<uint32_t> Indices() {
    std::vector<uint32_t> out(size_t(numFaces_) * 3);
    BYTE* p = nullptr;
    indices_->Lock(0, 0, &p, D3DLOCK_READONLY);
    const bool wide = options_ & D3DXMESH_32BIT;
    for (size_t i = 0; i < out.size(); ++i) {
      if (wide) std::memcpy(&out[i], p + 4 * i, 4);
      else {
        uint16_t narrow;
        std::memcpy(&narrow, p + 2 * i, 2);
        out[i] = narrow;
      }
    }
    indices_->Unlock();
    return out;
  }

 private:
  Mesh() = default;

  Ref<IDirect3DDevice8> device_;
  DWORD fvf_ = 0, options_ = 0, stride_ = 0, numVertices_ = 0, numFaces_ = 0;
  Ref<IDirect3DVertexBuffer8> vertices_;
  Ref<IDirect3DIndexBuffer8> indices_;
  std::vector<DWORD> attributes_;
  std::vector<D3DXATTRIBUTERANGE> table_;
};

// One vertex as loaded, before it gets the mesh's format.
struct LoadedVertex {
  float position[3];
  float normal[3];
  D3DCOLOR color;
  float uv[2];
};

// A material record with its texture name (empty for none).
struct LoadedMaterial {
  D3DMATERIAL8 material;
  std::string texture;
};

// Every mesh of a file in one: the vertices of each mesh in file order (plus the copies that
// take a second normal), three vertex indices and one material per triangle.
struct Loaded {
  std::vector<LoadedVertex> vertices;
  std::vector<uint32_t> corners;
  std::vector<DWORD> attributes;
  std::vector<LoadedMaterial> materials;
  int defaultMaterial = -1;  // the grey material of the meshes without a material list, once added
  bool normals = false, colors = false, uvs = false;
  std::unordered_map<std::string, const xfile::Object*> namedMaterials;  // for `{ name }` references
};

// Reads an object's data in order. Every count is checked against the data left before
// anything is sized by it.
class Fields {
 public:
  explicit Fields(const xfile::Object& object) : values_(object.values) {}
  bool Dword(uint32_t* out) {
    if (next_ >= values_.size() || values_[next_].kind != xfile::Value::Integer) return false;
    *out = values_[next_++].bits;
    return true;
  }
  // A count of items that take at least perItem values each.
  bool Count(uint32_t* out, size_t perItem) { return Dword(out) && uint64_t(*out) * perItem <= Left(); }
  bool Float(float* out) {
    if (next_ >= values_.size() || values_[next_].kind == xfile::Value::String) return false;
    *out = values_[next_++].Number();
    return true;
  }
  bool Floats(float* out, int n) {
    for (int i = 0; i < n; ++i)
      if (!Float(&out[i])) return false;
    return true;
  }
  size_t Left() const { return values_.size() - next_; }

 private:
  const std::vector<xfile::Value>& values_;
  size_t next_ = 0;
};

// Polygons as index lists: polygon i is index[start[i] .. start[i + 1]).
struct Polygons {
  std::vector<uint32_t> start{0};
  std::vector<uint32_t> index;
  size_t Count() const { return start.size() - 1; }
  uint32_t Size(size_t i) const { return start[i + 1] - start[i]; }
};

// `DWORD n; MeshFace faces[n]` with every index below limit.
bool ReadPolygons(Fields* f, uint32_t limit, Polygons* out) {
  uint32_t count = 0;
  if (!f->Count(&count, 1)) return false;
  out->start.reserve(size_t(count) + 1);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t corners = 0;
    if (!f->Count(&corners, 1)) return false;
    for (uint32_t k = 0; k < corners; ++k) {
      uint32_t index = 0;
      if (!f->Dword(&index) || index >= limit) return false;
      out->index.push_back(index);
    }
    out->start.push_back(static_cast<uint32_t>(out->index.size()));
  }
  return true;
}

// The first object of a type among an object's children (references left aside), or null.
const xfile::Object* Child(const xfile::Object& parent, const char* type) {
  for (const xfile::Object& c : parent.children)
    if (!c.reference && xfile::SameName(c.type, type)) return &c;
  return nullptr;
}

D3DCOLOR PackColor(const float rgba[4]) {
  auto channel = [](float v) {
    return static_cast<DWORD>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
  };
  return (channel(rgba[3]) << 24) | (channel(rgba[0]) << 16) | (channel(rgba[1]) << 8) | channel(rgba[2]);
}

// `Material { ColorRGBA faceColor; FLOAT power; ColorRGB specular; ColorRGB emissive; [TextureFilename] }`.
bool ReadMaterial(const xfile::Object& object, LoadedMaterial* out) {
  Fields f(object);
  float v[11];
  if (!f.Floats(v, 11)) return false;
  D3DMATERIAL8& m = out->material;
  m.Diffuse = {v[0], v[1], v[2], v[3]};
  m.Ambient = {0, 0, 0, 1};
  m.Power = v[4];
  m.Specular = {v[5], v[6], v[7], 1};
  m.Emissive = {v[8], v[9], v[10], 1};
  out->texture.clear();
  if (const xfile::Object* texture = Child(object, "TextureFilename"))
    if (!texture->values.empty() && texture->values[0].kind == xfile::Value::String)
      out->texture = texture->strings[texture->values[0].bits];
  return true;
}

// The materials of a mesh's list, resolving `{ name }` references; the mesh's first material id
// in *first. One grey material serves every mesh without a list.
bool AddMaterials(const xfile::Object* list, uint32_t count, Loaded* out, DWORD* first, std::string* why) {
  if (!list) {
    if (out->defaultMaterial < 0) {
      out->defaultMaterial = static_cast<int>(out->materials.size());
      LoadedMaterial grey{};
      grey.material.Diffuse = {0.5f, 0.5f, 0.5f, 1};
      grey.material.Ambient = {0, 0, 0, 1};
      grey.material.Specular = {0.5f, 0.5f, 0.5f, 1};
      grey.material.Emissive = {0, 0, 0, 1};
      out->materials.push_back(grey);
    }
    *first = static_cast<DWORD>(out->defaultMaterial);
    return true;
  }
  *first = static_cast<DWORD>(out->materials.size());
  for (const xfile::Object& c : list->children) {
    if (count == 0) break;
    const xfile::Object* material = &c;
    if (c.reference) {
      auto it = out->namedMaterials.find(c.name);
      if (it == out->namedMaterials.end()) return *why = "the material '" + c.name + "' is not in the file", false;
      material = it->second;
    } else if (!xfile::SameName(c.type, "Material")) {
      continue;
    }
    LoadedMaterial m;
    if (!ReadMaterial(*material, &m)) return *why = "a material is damaged", false;
    out->materials.push_back(std::move(m));
    --count;
  }
  if (count != 0) return *why = "the material list holds fewer materials than it counts", false;
  return true;
}

// Positions go through the frame transform as row vectors (p' = p·M). Normals go through the
// cofactors of its 3 x 3 part (the inverse transpose up to a scale) and keep their stored
// length, so the identity leaves them as stored; a singular part transforms them as positions.
struct Transform {
  D3DXMATRIX m;
  float normal[3][3];

  explicit Transform(const D3DXMATRIX& matrix) : m(matrix) {
    auto a = [&](int r, int c) { return m.m[r % 3][c % 3]; };
    float det = 0.0f;
    for (int c = 0; c < 3; ++c) det += a(0, c) * (a(1, c + 1) * a(2, c + 2) - a(1, c + 2) * a(2, c + 1));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        const float cofactor = a(r + 1, c + 1) * a(r + 2, c + 2) - a(r + 1, c + 2) * a(r + 2, c + 1);
        normal[r][c] = det == 0.0f ? a(r, c) : det < 0.0f ? -cofactor : cofactor;
      }
  }
  void Position(const float in[3], float out[3]) const {
    for (int c = 0; c < 3; ++c) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + m.m[3][c];
  }
  void Normal(const float in[3], float out[3]) const {
    for (int c = 0; c < 3; ++c) out[c] = in[0] * normal[0][c] + in[1] * normal[1][c] + in[2] * normal[2][c];
    const float before = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    const float after = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (after > 0.0f && std::isfinite(after))
      for (int c = 0; c < 3; ++c) out[c] *= before / after;
  }
};

// Adds one `Mesh` object: its vertices in file order, a copy of a vertex for every further
// normal it is used with, its polygons fanned into triangles (v0, vi, vi+1), its materials.
bool AddMesh(const xfile::Object& mesh, const Transform& transform, Loaded* out, std::string* why) {
  Fields f(mesh);
  uint32_t count = 0;
  if (!f.Count(&count, 3)) return *why = "a mesh's vertex count is damaged", false;
  const size_t base = out->vertices.size();
  out->vertices.resize(base + count);
  for (uint32_t i = 0; i < count; ++i) {
    float p[3];
    if (!f.Floats(p, 3)) return *why = "a mesh's vertices are damaged", false;
    transform.Position(p, out->vertices[base + i].position);
  }
  Polygons polygons;
  if (!ReadPolygons(&f, count, &polygons)) return *why = "a mesh's faces are damaged", false;

  Polygons normalPolygons;
  std::vector<float> normals;
  if (const xfile::Object* list = Child(mesh, "MeshNormals")) {
    Fields n(*list);
    uint32_t normalCount = 0;
    if (!n.Count(&normalCount, 3)) return *why = "a mesh's normals are damaged", false;
    normals.resize(size_t(normalCount) * 3);
    for (float& v : normals)
      if (!n.Float(&v)) return *why = "a mesh's normals are damaged", false;
    if (!ReadPolygons(&n, normalCount, &normalPolygons) || normalPolygons.Count() != polygons.Count())
      return *why = "a mesh's normals are damaged", false;
    for (size_t i = 0; i < polygons.Count(); ++i)
      if (normalPolygons.Size(i) != polygons.Size(i)) return *why = "a mesh's normals are damaged", false;
    out->normals = true;
  }
  if (const xfile::Object* list = Child(mesh, "MeshTextureCoords")) {
    Fields t(*list);
    uint32_t uvCount = 0;
    if (!t.Count(&uvCount, 2) || uvCount < count) return *why = "a mesh's texture coordinates are damaged", false;
    for (uint32_t i = 0; i < count; ++i)
      if (!t.Floats(out->vertices[base + i].uv, 2)) return *why = "a mesh's texture coordinates are damaged", false;
    out->uvs = true;
  }
  if (const xfile::Object* list = Child(mesh, "MeshVertexColors")) {
    Fields c(*list);
    uint32_t colorCount = 0;
    if (!c.Count(&colorCount, 5)) return *why = "a mesh's vertex colours are damaged", false;
    for (uint32_t i = 0; i < colorCount; ++i) {
      uint32_t index = 0;
      float rgba[4];
      if (!c.Dword(&index) || index >= count || !c.Floats(rgba, 4))
        return *why = "a mesh's vertex colours are damaged", false;
      out->vertices[base + index].color = PackColor(rgba);
    }
    out->colors = true;
  }

  // Material ids, one per polygon; a short list repeats its last id.
  const xfile::Object* list = Child(mesh, "MeshMaterialList");
  uint32_t materialCount = 1;
  std::vector<uint32_t> faceMaterials;
  if (list) {
    Fields m(*list);
    uint32_t indexCount = 0;
    if (!m.Dword(&materialCount) || !m.Count(&indexCount, 1)) return *why = "a material list is damaged", false;
    faceMaterials.resize(indexCount);
    for (uint32_t& id : faceMaterials)
      if (!m.Dword(&id) || id >= materialCount) return *why = "a material list is damaged", false;
  }
  if (materialCount == 0) list = nullptr;  // an empty list: the grey material, as without one
  DWORD firstMaterial = 0;
  if (!AddMaterials(list, list ? materialCount : 0, out, &firstMaterial, why)) return false;

  // The vertex of each corner: the file's vertex, or its copy for a further normal.
  std::vector<uint32_t> normalOf(normals.empty() ? 0 : count, UINT32_MAX);
  std::unordered_map<uint64_t, uint32_t> copies;
  auto vertexOf = [&](size_t corner) -> uint32_t {
    const uint32_t p = polygons.index[corner];
    if (normals.empty()) return static_cast<uint32_t>(base + p);
    const uint32_t q = normalPolygons.index[corner];
    uint32_t v = static_cast<uint32_t>(base + p);
    if (normalOf[p] != UINT32_MAX && normalOf[p] != q) {
      auto [it, added] = copies.emplace(uint64_t(p) << 32 | q, static_cast<uint32_t>(out->vertices.size()));
      if (added) {
        const LoadedVertex copy = out->vertices[base + p];
        out->vertices.push_back(copy);
      }
      v = it->second;
    } else {
      normalOf[p] = q;
    }
    transform.Normal(&normals[size_t(q) * 3], out->vertices[v].normal);
    return v;
  };
  for (size_t i = 0; i < polygons.Count(); ++i) {
    const uint32_t id = faceMaterials.empty() ? 0 : faceMaterials[std::min(i, faceMaterials.size() - 1)];
    const size_t first = polygons.start[i];
    for (uint32_t k = 1; k + 1 < polygons.Size(i); ++k) {
      const uint32_t a = vertexOf(first), b = vertexOf(first + k), c = vertexOf(first + k + 1);
      out->corners.insert(out->corners.end(), {a, b, c});
      out->attributes.push_back(firstMaterial + id);
    }
  }
  if (out->vertices.size() > UINT32_MAX) return *why = "the file has too many vertices", false;
  return true;
}

// A frame's meshes and child frames, in file order, with its transform before its parent's.
bool AddFrame(const xfile::Object& frame, const D3DXMATRIX& parent, Loaded* out, std::string* why) {
  D3DXMATRIX local;
  D3DXMatrixIdentity(&local);
  if (const xfile::Object* matrix = Child(frame, "FrameTransformMatrix")) {
    Fields f(*matrix);
    if (!f.Floats(&local.m[0][0], 16)) return *why = "a frame transform is damaged", false;
  }
  const D3DXMATRIX world = local * parent;
  const Transform transform(world);
  for (const xfile::Object& c : frame.children) {
    if (c.reference) continue;
    if (xfile::SameName(c.type, "Mesh") && !AddMesh(c, transform, out, why)) return false;
    if (xfile::SameName(c.type, "Frame") && !AddFrame(c, world, out, why)) return false;
  }
  return true;
}

// Every named material of the file, the first of a name winning, for references.
void CollectMaterials(const std::vector<xfile::Object>& objects, Loaded* out) {
  for (const xfile::Object& o : objects) {
    if (o.reference) continue;
    if (xfile::SameName(o.type, "Material") && !o.name.empty()) out->namedMaterials.emplace(o.name, &o);
    CollectMaterials(o.children, out);
  }
}

// The material records followed by their texture names, in one buffer.
ID3DXBuffer* MaterialBuffer(const std::vector<LoadedMaterial>& materials) {
  size_t bytes = materials.size() * sizeof(D3DXMATERIAL);
  for (const LoadedMaterial& m : materials)
    if (!m.texture.empty()) bytes += m.texture.size() + 1;
  ID3DXBuffer* buffer = NewBuffer(nullptr, bytes);
  if (!buffer) return nullptr;
  auto* records = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
  char* text = reinterpret_cast<char*>(records + materials.size());
  for (size_t i = 0; i < materials.size(); ++i) {
    records[i].MatD3D = materials[i].material;
    records[i].pTextureFilename = nullptr;
    const std::string& name = materials[i].texture;
    if (!name.empty()) {
      std::memcpy(text, name.c_str(), name.size() + 1);
      records[i].pTextureFilename = text;
      text += name.size() + 1;
    }
  }
  return buffer;
}

// Every mesh of the file gathered into loaded; false with the reason in why. The parsed objects
// are gone when it returns, before the mesh's buffers are made.
bool Gather(const uint8_t* data, size_t size, Loaded* loaded, std::string* why) {
  std::vector<xfile::Object> objects;
  if (!xfile::Parse(data, size, os::MaxEntryBytes(), &objects, why)) return *why = "not a readable .x mesh: " + *why, false;
  CollectMaterials(objects, loaded);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  const Transform none(identity);
  for (const xfile::Object& o : objects) {
    if (xfile::SameName(o.type, "Mesh") && !AddMesh(o, none, loaded, why)) return false;
    if (xfile::SameName(o.type, "Frame") && !AddFrame(o, identity, loaded, why)) return false;
  }
  loaded->namedMaterials.clear();
  return true;
}

HRESULT LoadFromMemory(const void* data, size_t size, DWORD options, IDirect3DDevice8* device,
                       ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** out, const std::string& name) {
  // Why a file is refused goes to whoever reports it; bytes from memory have no file to name.
  auto fail = [&](const std::string& why) {
    if (!name.empty()) os::NoteRefusal(name, "cannot be decoded: " + why);
    return D3DXERR_INVALIDDATA;
  };
  if (!data || size == 0) return fail("the file is empty");
  Loaded loaded;
  std::string why;
  if (!Gather(static_cast<const uint8_t*>(data), size, &loaded, &why)) return fail(why);
  if (loaded.attributes.empty()) return fail("the file has no faces");

  const DWORD fvf = D3DFVF_XYZ | (loaded.normals ? D3DFVF_NORMAL : 0) | (loaded.colors ? D3DFVF_DIFFUSE : 0) |
                    (loaded.uvs ? D3DFVF_TEX1 : 0);
  d3d::VertexLayout layout;
  d3d::LayoutFromFvf(fvf, &layout);
  const Slot normal = FindSlot(layout, D3DVSDE_NORMAL), color = FindSlot(layout, D3DVSDE_DIFFUSE),
             uv = FindSlot(layout, D3DVSDE_TEXCOORD0);
  const size_t stride = layout.fvfStride;
  std::vector<uint8_t> vertices(loaded.vertices.size() * stride);
  for (size_t i = 0; i < loaded.vertices.size(); ++i) {
    uint8_t* v = &vertices[i * stride];
    const LoadedVertex& from = loaded.vertices[i];
    std::memcpy(v, from.position, 12);
    if (normal.size) std::memcpy(v + normal.offset, from.normal, 12);
    if (color.size) std::memcpy(v + color.offset, &from.color, 4);
    if (uv.size) std::memcpy(v + uv.offset, from.uv, 8);
  }
  const DWORD numVertices = static_cast<DWORD>(loaded.vertices.size());
  loaded.vertices = {};  // packed: not held while the buffers are made

  // Faces grouped by material, keeping their order within a material.
  std::vector<uint32_t> order(loaded.attributes.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return loaded.attributes[a] < loaded.attributes[b]; });
  std::vector<uint32_t> indices;
  std::vector<DWORD> attributes;
  indices.reserve(loaded.corners.size());
  attributes.reserve(order.size());
  for (uint32_t face : order) {
    attributes.push_back(loaded.attributes[face]);
    indices.insert(indices.end(), &loaded.corners[size_t(face) * 3], &loaded.corners[size_t(face) * 3] + 3);
  }
  HRESULT hr = Mesh::Create(device, options, fvf, vertices, numVertices, indices, std::move(attributes), out);
  if (FAILED(hr)) return hr;
  if (numMaterials) *numMaterials = static_cast<DWORD>(loaded.materials.size());
  if (materials) *materials = MaterialBuffer(loaded.materials);
  return D3D_OK;
}

}  // namespace
}  // namespace d3dx

HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options, IDirect3DDevice8* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh) {
  if (!device || !mesh) return D3DERR_INVALIDCALL;
  if (adjacency) *adjacency = nullptr;
  return d3dx::LoadFromMemory(data, size, options, device, materials, numMaterials, mesh, "");
}

HRESULT D3DXLoadMeshFromX(const char* path, DWORD options, IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                          ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** mesh) {
  if (!path || !device || !mesh) return D3DERR_INVALIDCALL;
  if (adjacency) *adjacency = nullptr;
  // Why a file that exists cannot be used (a folder, a device, past the size bound) is noted by
  // the reader.
  std::vector<uint8_t> bytes;
  std::string error;
  if (!os::ReadFile(path, &bytes, &error)) return D3DXERR_INVALIDDATA;
  return d3dx::LoadFromMemory(bytes.data(), bytes.size(), options, device, materials, numMaterials, mesh, path);
}

HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD*) {
  if (!mesh) return D3DERR_INVALIDCALL;
  d3d::VertexLayout layout;
  if (!d3d::LayoutFromFvf(mesh->GetFVF(), &layout) || layout.pretransformed) return D3DERR_INVALIDCALL;
  const d3dx::Slot normal = d3dx::FindSlot(layout, D3DVSDE_NORMAL);
  if (normal.size == 0) return D3DERR_INVALIDCALL;
  const size_t stride = layout.fvfStride;
  const DWORD numVertices = mesh->GetNumVertices(), numFaces = mesh->GetNumFaces();
  const bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
  std::vector<float> sums(size_t(numVertices) * 3, 0.0f);
  BYTE* v = nullptr;
  BYTE* ix = nullptr;
  if (FAILED(mesh->LockVertexBuffer(0, &v))) return D3DERR_INVALIDCALL;
  if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ix))) {
    mesh->UnlockVertexBuffer();
    return D3DERR_INVALIDCALL;
  }
  auto index = [&](size_t i) -> uint32_t {
    if (wide) {
      uint32_t w;
      std::memcpy(&w, ix + 4 * i, 4);
      return w;
    }
    uint16_t n;
    std::memcpy(&n, ix + 2 * i, 2);
    return n;
  };
  auto position = [&](uint32_t i, float* p) { std::memcpy(p, v + size_t(i) * stride, 12); };
  for (DWORD f = 0; f < numFaces; ++f) {
    const uint32_t a = index(f * 3u), b = index(f * 3u + 1), c = index(f * 3u + 2);
    if (a >= numVertices || b >= numVertices || c >= numVertices) continue;
    float pa[3], pb[3], pc[3];
    position(a, pa), position(b, pb), position(c, pc);
    const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f) continue;
    for (uint32_t corner : {a, b, c})
      for (int k = 0; k < 3; ++k) sums[size_t(corner) * 3 + k] += n[k] / length;
  }
  for (DWORD i = 0; i < numVertices; ++i) {
    float* s = &sums[size_t(i) * 3];
    const float length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    if (length > 0.0f) s[0] /= length, s[1] /= length, s[2] /= length;
    std::memcpy(v + size_t(i) * stride + normal.offset, s, 12);
  }
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  return D3D_OK;
}
