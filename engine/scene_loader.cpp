// Loading a "TROVA" scene: the file's descriptions (scene_format) become materials with their
// textures, cameras, targets, lights, meshes and skins with filled device buffers, the keyframer
// tree connected to its objects, and the flare track. Every name is resolved here, once:
// a segment naming a missing material draws with "$EMPTYMATERIAL", a morph key naming a missing
// mesh (or one of another vertex count) holds no shape, a target whose viewer is missing
// belongs to no viewer. Indices past the vertex buffer, segments past the index buffer and skin
// matrix indices past the bone count are brought inside at load, so drawing never leaves a buffer.
#include <algorithm>
#include <cstring>

#include "engine/exceptions.h"
#include "engine/flares.h"
#include "engine/keyframer_build.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/objects.h"
#include "engine/scene.h"
#include "engine/scene_format.h"
#include "engine/texture_store.h"

class ZQX_SceneLoader {
 public:
  ZQX_SceneLoader(ZQX_CScene& scene, IDirect3DDevice8* device) : scene_(scene), device_(device) {}

  void Load(const ZQX_SceneDesc& desc) {
    if (desc.result == ZQX_SceneRead::kCannotOpen || desc.result == ZQX_SceneRead::kBadSignature) return;
    scene_.flareTrack = std::make_unique<CFlareTrack>(desc.flareFrames, device_);
    scene_.frameCount = desc.frameCount;
    for (const ZQX_MaterialDesc& m : desc.materials) Material(m);
    for (const ZQX_ObjectDesc& o : desc.objects) Object(o);
    scene_.rootKeyframer = ZQX_BuildKeyframerTree(
        &scene_, desc.keyframers, [this](const ZQX_KeyframerDesc& d, ZQX_CKeyframer& k) { Attach(d, k); });
    for (const auto& entry : scene_.objects.Entries()) {
      const int kind = entry.value->GetKind();
      if (kind == ZQX_KIND_CAMERA_OBJECT || kind == ZQX_KIND_CAMERA) {
        scene_.activeCamera = static_cast<ZQX_CCameraObject*>(entry.value);
        break;
      }
    }
  }

 private:
  // Loads one texture of a material; true when it came with an alpha map. A texture name the
  // store refuses is dropped from the store and the material goes on without it.
  bool Texture(const std::string& name) {
    try {
      return ZQX_LoadMaterialTexture(name.c_str()) == 0;
    } catch (const CTextureException& e) {
      if (e.code != ZQX_ERR_NULL_TEXTURE_NAME) throw ZQX_CException(ZQX_ERR_MATERIAL_TEXTURE);
      ZQX_RemoveTexture(name.c_str());
      return false;
    }
  }

  void Material(const ZQX_MaterialDesc& d) {
    auto m = std::make_unique<ZQX_CMaterial>(&scene_);
    scene_.materials.Add(d.name, m.get());
    ZQX_CMaterial* material = m.get();
    scene_.ownedMaterials_.push_back(std::move(m));
    material->flags = d.flags;
    material->alpha = d.alpha;
    material->red = d.red, material->green = d.green, material->blue = d.blue;
    if (d.flags & ZQX_MAT_UNTEXTURED) return;
    material->textureName = d.texture;
    if (!d.texture.empty() && Texture(d.texture)) {
      material->flags |= ZQX_MAT_ALPHA_MAP | ZQX_MAT_TRANSPARENT;
      material->blendMode = 0;
    }
    if (!(d.flags & ZQX_MAT_SECOND_TEXTURE)) return;
    material->textureName2 = d.texture2;
    if (!d.texture2.empty() && Texture(d.texture2)) material->flags |= ZQX_MAT_STAGE1_ALPHA_ARG1;
  }

  void Object(const ZQX_ObjectDesc& d) {
    std::unique_ptr<ZQX_CObject> object;
    switch (d.type) {
      case ZQX_OBJECT_CAMERA: {
        auto camera = std::make_unique<ZQX_CCamera>(&scene_);
        camera->position = d.position;
        camera->fov = d.fov;
        // Until a keyframer moves it, the camera stands at its position, unturned.
        camera->viewMatrix = ZQX_CMatrix::Translation(-d.position.x, -d.position.y, -d.position.z);
        object = std::move(camera);
        break;
      }
      case ZQX_OBJECT_TARGET: {
        auto target = std::make_unique<ZQX_CTarget>(&scene_);
        target->position = d.position;
        if (auto* viewer = dynamic_cast<ZQX_CViewer*>(scene_.FindObject(d.viewer.c_str()))) viewer->target = target.get();
        object = std::move(target);
        break;
      }
      case ZQX_OBJECT_LIGHT: {
        auto light = std::make_unique<ZQX_CLight>(&scene_);
        light->position = d.position;
        light->lightIndex = static_cast<int>(scene_.lightCount++);
        object = std::move(light);
        break;
      }
      case ZQX_OBJECT_SEGMENTED_MESH: {
        auto mesh = std::make_unique<ZQX_CSegmentedMesh>(&scene_);
        SegmentedMesh(*mesh, d.mesh);
        object = std::move(mesh);
        break;
      }
      case ZQX_OBJECT_SKIN: {
        auto skin = std::make_unique<ZQX_CSkin>(&scene_);
        Skin(*skin, d.mesh);
        object = std::move(skin);
        break;
      }
      case ZQX_OBJECT_VIEWER: {
        auto viewer = std::make_unique<ZQX_CViewer>(&scene_);
        viewer->position = d.position;
        viewer->fov = d.fov;
        viewer->roll = d.roll;
        object = std::move(viewer);
        break;
      }
      default: return;  // the reader stops at unknown types; nothing to make
    }
    scene_.objects.Add(d.name, object.get());
    scene_.ownedObjects_.push_back(std::move(object));
  }

  // Header fields, the index buffer and the segments shared by meshes and skins. Indices that
  // reach past the vertices become 0; primitive counts are cut to what the index buffer holds.
  void CommonMesh(ZQX_CSegmentedMesh& mesh, const ZQX_MeshDesc& d, uint32_t vertexCount, DWORD usage) {
    mesh.vertexCount = vertexCount;
    mesh.indexCount = static_cast<uint32_t>(d.indices.size());
    mesh.primitiveCount = std::min<uint32_t>(d.primitiveCount, mesh.indexCount / 3);
    mesh.hidden = d.hidden;
    mesh.pivot = d.pivot;
    mesh.segmentCount = static_cast<uint32_t>(d.segments.size());
    for (const ZQX_SegmentDesc& s : d.segments) {
      ZQX_MeshSegment segment;
      segment.startIndex = std::min(s.startIndex, mesh.indexCount);
      segment.primitiveCount = std::min<uint32_t>(s.primitiveCount, (mesh.indexCount - segment.startIndex) / 3);
      segment.material = scene_.FindMaterial(s.material.c_str());
      if (!segment.material) segment.material = scene_.FindMaterial("$EMPTYMATERIAL");
      mesh.segments.push_back(segment);
    }
    if (!mesh.segments.empty()) mesh.material = mesh.segments.front().material;
    if (d.indices.empty() || !device_) return;
    const UINT bytes = static_cast<UINT>(d.indices.size() * 2);
    BYTE* data = nullptr;
    if (FAILED(device_->CreateIndexBuffer(bytes, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, mesh.indexBuffer.put())))
      return;
    if (FAILED(mesh.indexBuffer->Lock(0, 0, &data, 0))) {
      mesh.indexBuffer.reset();
      return;
    }
    uint16_t* out = reinterpret_cast<uint16_t*>(data);
    for (size_t i = 0; i < d.indices.size(); ++i) out[i] = d.indices[i] < vertexCount ? d.indices[i] : 0;
    mesh.indexBuffer->Unlock();
  }

  // Creates and fills a vertex buffer; empty when the device refuses.
  Ref<IDirect3DVertexBuffer8> Vertices(const void* vertices, size_t bytes, DWORD usage, DWORD fvf) {
    Ref<IDirect3DVertexBuffer8> buffer;
    if (bytes == 0 || !device_) return buffer;
    BYTE* data = nullptr;
    if (FAILED(device_->CreateVertexBuffer(static_cast<UINT>(bytes), usage, fvf, D3DPOOL_DEFAULT, buffer.put())) ||
        FAILED(buffer->Lock(0, 0, &data, 0))) {
      buffer.reset();
      return buffer;
    }
    std::memcpy(data, vertices, bytes);
    buffer->Unlock();
    return buffer;
  }

  void SegmentedMesh(ZQX_CSegmentedMesh& mesh, const ZQX_MeshDesc& d) {
    // A morphable mesh draws through the tweening declaration (when the scene could make one).
    mesh.tweened = d.morphable && scene_.tweenShader;
    mesh.vertexShader = mesh.tweened ? scene_.tweenShader : ZQX_MESH_FVF;
    const DWORD usage = mesh.tweened ? D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING : D3DUSAGE_WRITEONLY;
    mesh.vertexBuffer =
        Vertices(d.vertices.data(), d.vertices.size() * sizeof(ZQX_MeshVertex), usage, mesh.tweened ? 0 : ZQX_MESH_FVF);
    ZQX_MeshBounds(d, mesh.boxMin, mesh.boxMax);
    CommonMesh(mesh, d, static_cast<uint32_t>(d.vertices.size()), usage);
  }

  void Skin(ZQX_CSkin& skin, const ZQX_MeshDesc& d) {
    const DWORD usage = D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING;
    skin.vertexShader = ZQX_SKIN_FVF;
    skin.boneCount = d.boneCount;
    skin.bones.resize(d.boneCount);
    std::vector<ZQX_SkinVertex> vertices(d.skinVertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
      vertices[i] = ZQX_ToDeviceSkinVertex(d.skinVertices[i]);
      // A matrix index past the bones selects the skin's own matrix instead.
      uint8_t bytes[4];
      std::memcpy(bytes, &vertices[i].matrixIndices, 4);
      for (uint8_t& b : bytes)
        if (b > d.boneCount) b = 0;
      std::memcpy(&vertices[i].matrixIndices, bytes, 4);
    }
    skin.vertexBuffer = Vertices(vertices.data(), vertices.size() * sizeof(ZQX_SkinVertex), usage, ZQX_SKIN_FVF);
    CommonMesh(skin, d, static_cast<uint32_t>(vertices.size()), usage);
  }

  // The morph shape a key names: a mesh of the same vertex count, else none.
  const ZQX_CMesh* MorphShape(const std::string& name, const ZQX_CMesh& mesh) {
    auto* shape = dynamic_cast<ZQX_CMesh*>(scene_.FindObject(name.c_str()));
    return shape && shape->CanMorphWith(mesh.vertexCount) ? shape : nullptr;
  }

  void Attach(const ZQX_KeyframerDesc& d, ZQX_CKeyframer& node) {
    scene_.keyframerNames.Add(d.name, &node);
    if (d.kind == ZQX_NODE_FREE) return;
    ZQX_CObject* object = scene_.FindObject(d.object.c_str());
    if (d.kind == ZQX_NODE_BONE) {
      // Bone records outside 1 … bone count are ignored.
      auto* skin = dynamic_cast<ZQX_CSkin*>(object);
      if (skin && d.boneIndex >= 1 && d.boneIndex <= skin->boneCount)
        skin->bones[d.boneIndex - 1] = {&node, d.boneMatrix};
      return;
    }
    node.target = object;
    switch (d.kind) {
      case ZQX_NODE_MESH:
        if (auto* mesh = dynamic_cast<ZQX_CMesh*>(object)) {
          if (d.flags & ZQX_NODE_MORPH) {
            std::vector<ZQX_MorphKey> keys(d.morph.size());
            for (size_t i = 0; i < keys.size(); ++i)
              keys[i] = {d.morph[i].time, MorphShape(d.morph[i].mesh, *mesh), d.morph[i].E2, d.morph[i].E1};
            mesh->morphTrack = ZQX_MakeDataEnvelope(keys);
          }
          if (d.flags & ZQX_NODE_VISIBILITY) mesh->visibilityTrack = ZQX_MakeDataEnvelope(d.visibility);
        }
        break;
      case ZQX_NODE_VIEWER:
        if (auto* viewer = dynamic_cast<ZQX_CViewer*>(object)) {
          if (d.flags & ZQX_NODE_ROLL) viewer->rollTrack = ZQX_MakeValueEnvelope(d.roll);
          if (d.flags & ZQX_NODE_FOV) viewer->fovTrack = ZQX_MakeValueEnvelope(d.fov);
        }
        break;
      case ZQX_NODE_CAMERA:
        if (auto* camera = dynamic_cast<ZQX_CCameraObject*>(object))
          if (d.flags & ZQX_NODE_FOV) camera->fovTrack = ZQX_MakeValueEnvelope(d.fov);
        break;
      default: break;
    }
  }

  ZQX_CScene& scene_;
  IDirect3DDevice8* device_;
};

void ZQX_CScene::Load(IDirect3DDevice8* loadDevice, const char* path) {
  if (!device) throw ZQX_CException(ZQX_ERR_NO_DEVICE);
  if (!path) return;
  const ZQX_SceneDesc desc = ZQX_ReadSceneFile(path);
  readResult = desc.result;
  ZQX_SceneLoader(*this, loadDevice ? loadDevice : device).Load(desc);
}
