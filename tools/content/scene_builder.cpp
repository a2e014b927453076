// Building blocks of scene descriptions (see scene_builder.h).
#include "tools/content/scene_builder.h"

#include <utility>

namespace scenebuild {

// Only time and value are set; every other member of the key keeps the default of ZQX_VectorKey.
ZQX_VectorKey Key(float time, float x, float y, float z) {
  ZQX_VectorKey k;
  k.time = time;
  k.value = ZQX_CVector(x, y, z);
  return k;
}

ZQX_KeyframerDesc Node(uint32_t kind, const std::string& name, const std::string& object,
                       std::vector<ZQX_VectorKey> position) {
  // Only kind, name, object and position are filled in; flags, child and sibling links and the
  // other tracks keep the defaults of ZQX_KeyframerDesc.
  ZQX_KeyframerDesc n;
  n.kind = kind;
  n.name = name;
  n.object = object;
  n.position = std::move(position);
  return n;
}

ZQX_KeyframerDesc Node(uint32_t kind, const std::string& name, const std::string& object, ZQX_CVector position) {
  // A fixed position becomes a one-key track at time 0. For example, (1, 2, 3) gives the single
  // key {time 0, value (1, 2, 3)}.
  return Node(kind, name, object, std::vector<ZQX_VectorKey>{Key(0, position.x, position.y, position.z)});
}

void LinkSiblings(std::vector<ZQX_KeyframerDesc>& nodes) {
  // Each record points to the next, and the last keeps its own sibling value. For three records,
  // [0].sibling = 1 and [1].sibling = 2. With zero or one record nothing changes.
  for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].sibling = static_cast<int32_t>(i + 1);
}

void AddFace(ZQX_MeshDesc& mesh, const ZQX_CVector (&corner)[4], ZQX_CVector normal, const std::string& material) {
  // Indices are relative to the vertex count before this face. A face added after two others (8
  // vertices) uses indices 8 to 11.
  const uint16_t base = static_cast<uint16_t>(mesh.vertices.size());
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    ZQX_MeshVertex v;
    v.position[0] = corner[i].x, v.position[1] = corner[i].y, v.position[2] = corner[i].z;
    v.normal[0] = normal.x, v.normal[1] = normal.y, v.normal[2] = normal.z;
    v.u = uv[i][0], v.v = uv[i][1];
    mesh.vertices.push_back(v);
  }
  const uint32_t start = static_cast<uint32_t>(mesh.indices.size());
  // The triangles (0,1,2) and (0,2,3) split the quad along the diagonal from corner 0 to corner 2.
  for (uint16_t i : {0, 1, 2, 0, 2, 3}) mesh.indices.push_back(static_cast<uint16_t>(base + i));
  mesh.segments.push_back({material, start, 2});
  mesh.primitiveCount += 2;
}

void AddQuad(ZQX_MeshDesc& mesh, float x0, float y0, float x1, float y1, float z, const std::string& material) {
  // The corners run top left, top right, bottom right, bottom left, in the order of the uv table
  // in AddFace.
  AddFace(mesh, {ZQX_CVector(x0, y1, z), ZQX_CVector(x1, y1, z), ZQX_CVector(x1, y0, z), ZQX_CVector(x0, y0, z)},
          ZQX_CVector(0, 0, -1), material);
}

ZQX_ObjectDesc Camera(const std::string& name, float fov, ZQX_CVector position) {
  ZQX_ObjectDesc camera;
  camera.name = name;
  camera.type = ZQX_OBJECT_CAMERA;
  camera.position = position;
  camera.fov = fov;
  return camera;
}

}  // namespace scenebuild
