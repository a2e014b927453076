// Meshes (see mesh.h). Loading: Assimp reads the .x file from memory. Its .x importer turns the
// data right-handed, reverses the winding and flips v (v' = 1 - v); the same three steps asked
// of it again as post-processing (MakeLeftHanded, FlipWindingOrder, FlipUVs) give the file's own
// values back. The node tree is walked with the frame transforms, polygons are fanned into
// triangles (v0, vi, vi+1), faces are grouped by material and equal vertices are shared.
// Depends on: platform/d3dx/mesh.h, platform/d3dx/object.h, platform/d3d/vertex_layout.h,
// platform/os/paths.h, Assimp.
#include "platform/d3dx/mesh.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d/vertex_layout.h"
#include "platform/d3dx/object.h"
#include "platform/os/paths.h"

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

struct Loaded {
  std::vector<LoadedVertex> corners;  // three per triangle
  std::vector<DWORD> attributes;      // one per triangle
  bool normals = false, colors = false, uvs = false;
};

D3DCOLOR PackColor(const aiColor4D& c) {
  auto channel = [](float v) { return static_cast<DWORD>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return (channel(c.a) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

// Adds the triangles of a node's meshes and its children's, with the transform down to them.
bool AddNode(const aiScene* scene, const aiNode* node, const aiMatrix4x4& parent, int depth, Loaded* out) {
  if (depth > 256) return false;
  const aiMatrix4x4 transform = parent * node->mTransformation;
  // Normals go through the inverse transpose; a singular transform keeps its own 3 x 3 part.
  aiMatrix3x3 normalTransform(transform);
  if (normalTransform.Determinant() != 0.0f) normalTransform.Inverse().Transpose();
  for (unsigned m = 0; m < node->mNumMeshes; ++m) {
    if (node->mMeshes[m] >= scene->mNumMeshes) return false;
    const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
    if (mesh->mMaterialIndex >= scene->mNumMaterials) return false;
    out->normals |= mesh->HasNormals();
    out->colors |= mesh->HasVertexColors(0);
    out->uvs |= mesh->HasTextureCoords(0);
    auto corner = [&](unsigned index) {
      LoadedVertex v{};
      const aiVector3D p = transform * mesh->mVertices[index];
      v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
      if (mesh->HasNormals()) {
        aiVector3D n = normalTransform * mesh->mNormals[index];
        if (n.SquareLength() > 0.0f) n.Normalize();
        v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
      }
      if (mesh->HasVertexColors(0)) v.color = PackColor(mesh->mColors[0][index]);
      if (mesh->HasTextureCoords(0)) v.uv[0] = mesh->mTextureCoords[0][index].x, v.uv[1] = mesh->mTextureCoords[0][index].y;
      out->corners.push_back(v);
    };
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      for (unsigned k = 0; k < face.mNumIndices; ++k)
        if (face.mIndices[k] >= mesh->mNumVertices) return false;
      for (unsigned k = 1; k + 1 < face.mNumIndices; ++k) {
        corner(face.mIndices[0]);
        corner(face.mIndices[k]);
        corner(face.mIndices[k + 1]);
        out->attributes.push_back(mesh->mMaterialIndex);
      }
    }
  }
  for (unsigned c = 0; c < node->mNumChildren; ++c)
    if (!AddNode(scene, node->mChildren[c], transform, depth + 1, out)) return false;
  return true;
}

// The material records followed by their texture names, in one buffer.
ID3DXBuffer* MaterialBuffer(const aiScene* scene) {
  const unsigned count = scene->mNumMaterials;
  std::vector<std::string> names(count);
  size_t bytes = count * sizeof(D3DXMATERIAL);
  for (unsigned i = 0; i < count; ++i) {
    aiString path;
    const aiMaterial* m = scene->mMaterials[i];
    if (m->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS) {
      for (int type = aiTextureType_NONE + 1; type <= AI_TEXTURE_TYPE_MAX; ++type)
        if (m->GetTexture(static_cast<aiTextureType>(type), 0, &path) == AI_SUCCESS) break;
    }
    names[i] = path.C_Str();
    if (!names[i].empty()) bytes += names[i].size() + 1;
  }
  ID3DXBuffer* buffer = NewBuffer(nullptr, bytes);
  if (!buffer) return nullptr;
  auto* records = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
  char* text = reinterpret_cast<char*>(records + count);
  for (unsigned i = 0; i < count; ++i) {
    const aiMaterial* m = scene->mMaterials[i];
    aiColor4D diffuse(1, 1, 1, 1), specular(0, 0, 0, 1), emissive(0, 0, 0, 1);
    float power = 0.0f;
    m->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
    m->Get(AI_MATKEY_COLOR_SPECULAR, specular);
    m->Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
    m->Get(AI_MATKEY_SHININESS, power);
    D3DXMATERIAL& r = records[i];
    r.MatD3D.Diffuse = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    r.MatD3D.Ambient = {0, 0, 0, 1};
    r.MatD3D.Specular = {specular.r, specular.g, specular.b, 1};
    r.MatD3D.Emissive = {emissive.r, emissive.g, emissive.b, 1};
    r.MatD3D.Power = power;
    r.pTextureFilename = nullptr;
    if (!names[i].empty()) {
      std::memcpy(text, names[i].c_str(), names[i].size() + 1);
      r.pTextureFilename = text;
      text += names[i].size() + 1;
    }
  }
  return buffer;
}

HRESULT LoadFromMemory(const void* data, size_t size, DWORD options, IDirect3DDevice8* device,
                       ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** out, const std::string& name) {
  Assimp::Importer importer;
  auto fail = [&](const char* why) {
    const char* detail = importer.GetErrorString();
    std::fprintf(stderr, "mesh %s: %s%s%s\n", name.c_str(), why, *detail ? ": " : "", detail);
    return D3DXERR_INVALIDDATA;
  };
  if (!data || size == 0) return fail("the file is empty or cannot be read");
  const aiScene* scene = importer.ReadFileFromMemory(
      data, size, aiProcess_MakeLeftHanded | aiProcess_FlipWindingOrder | aiProcess_FlipUVs, "x");
  if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) return fail("not a readable .x mesh");
  if (scene->mNumMaterials == 0) return fail("no materials");
  Loaded loaded;
  if (!AddNode(scene, scene->mRootNode, aiMatrix4x4(), 0, &loaded)) return fail("the file's meshes are damaged");
  if (loaded.attributes.empty()) return fail("the file has no faces");

  // Faces grouped by material, keeping their order within a material.
  std::vector<uint32_t> order(loaded.attributes.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return loaded.attributes[a] < loaded.attributes[b]; });

  const DWORD fvf = D3DFVF_XYZ | (loaded.normals ? D3DFVF_NORMAL : 0) | (loaded.colors ? D3DFVF_DIFFUSE : 0) |
                    (loaded.uvs ? D3DFVF_TEX1 : 0);
  d3d::VertexLayout layout;
  d3d::LayoutFromFvf(fvf, &layout);
  const Slot normal = FindSlot(layout, D3DVSDE_NORMAL), color = FindSlot(layout, D3DVSDE_DIFFUSE),
             uv = FindSlot(layout, D3DVSDE_TEXCOORD0);
  const size_t stride = layout.fvfStride;

  // Equal vertices (all bytes of the format) are stored once, in order of first use.
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> indices;
  std::vector<DWORD> attributes;
  std::unordered_map<std::string, uint32_t> seen;
  std::string key(stride, '\0');
  for (uint32_t face : order) {
    attributes.push_back(loaded.attributes[face]);
    for (int k = 0; k < 3; ++k) {
      const LoadedVertex& v = loaded.corners[size_t(face) * 3 + k];
      std::memcpy(&key[0], v.position, 12);
      if (normal.size) std::memcpy(&key[normal.offset], v.normal, 12);
      if (color.size) std::memcpy(&key[color.offset], &v.color, 4);
      if (uv.size) std::memcpy(&key[uv.offset], v.uv, 8);
      auto [it, added] = seen.emplace(key, static_cast<uint32_t>(seen.size()));
      if (added) vertices.insert(vertices.end(), key.begin(), key.end());
      indices.push_back(it->second);
    }
  }
  HRESULT hr = Mesh::Create(device, options, fvf, vertices, static_cast<DWORD>(seen.size()), indices,
                            std::move(attributes), out);
  if (FAILED(hr)) return hr;
  if (numMaterials) *numMaterials = scene->mNumMaterials;
  if (materials) *materials = MaterialBuffer(scene);
  return D3D_OK;
}

}  // namespace
}  // namespace d3dx

HRESULT D3DXLoadMeshFromXInMemory(const void* data, DWORD size, DWORD options, IDirect3DDevice8* device,
                                  ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                                  ID3DXMesh** mesh) {
  if (!device || !mesh) return D3DERR_INVALIDCALL;
  if (adjacency) *adjacency = nullptr;
  return d3dx::LoadFromMemory(data, size, options, device, materials, numMaterials, mesh, "(memory)");
}

HRESULT D3DXLoadMeshFromX(const char* path, DWORD options, IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                          ID3DXBuffer** materials, DWORD* numMaterials, ID3DXMesh** mesh) {
  if (!path || !device || !mesh) return D3DERR_INVALIDCALL;
  if (adjacency) *adjacency = nullptr;
  std::vector<uint8_t> bytes;
  if (FILE* file = os::OpenFile(path, "rb")) {
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
  }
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
