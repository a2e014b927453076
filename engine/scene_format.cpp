// Reading a "TROVA" scene file into descriptions (see scene_format.h).
#include "engine/scene_format.h"

#include <algorithm>

namespace {

// Bytes of one stored key, used to refuse counts the remaining data cannot hold before any
// memory is set aside for them.
constexpr uint64_t kVectorKeyBytes = 36;      // value, time, T, B, C, E2, E1
constexpr uint64_t kQuaternionKeyBytes = 40;  // axis, angle, time, T, B, C, E2, E1
constexpr uint64_t kValueKeyBytes = 28;       // value, time, T, B, C, E2, E1
constexpr uint64_t kVisibilityKeyBytes = 16;  // datum, time, E2, E1
constexpr uint64_t kMorphKeyBytes = 13;       // at least: empty name, time, E2, E1
constexpr uint64_t kMeshVertexBytes = 32;
constexpr uint64_t kSkinVertexBytes = 48;
constexpr uint64_t kFlareBytes = 16;

// Reads a key count and checks that count keys of key_bytes each can follow.
bool ReadCount(ZQX_ByteReader& in, uint64_t key_bytes, uint32_t& count) {
  // The count is read first so that it can be checked against the bytes left before any vector is
  // resized; a reader that has already failed returns false here, and the count is then not used.
  count = in.U32();
  if (in.Failed()) return false;
  if (!in.CanHold(count, key_bytes)) {
    in.Fail();  // the data cannot hold the keys: stop as at the end
    return false;
  }
  return true;
}

// Does no failure check of its own; callers check the reader's failed state once, after the whole
// record.
void ReadFloats(ZQX_ByteReader& in, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = in.F32();
}

// The reading state shared by the sections.
class SceneReader {
 public:
  // The reader holds a reference to scene, so scene must outlive it; ZQX_ReadScene keeps both on
  // its own stack.
  SceneReader(std::span<const uint8_t> file, ZQX_SceneDesc& scene) : in_(file), scene_(scene) {}

  // Sections are read in file order: signature, flare frames, frame count, then materials, objects
  // and the keyframer tree, each after its marker.
  void Read();

 private:
  // Each returns false when reading must stop; scene_.result then says why.
  bool Stop(ZQX_SceneRead why) {
    scene_.result = why;
    return false;
  }
  bool Ended() { return Stop(ZQX_SceneRead::kTruncated); }
  bool Marker(uint32_t expected);
  bool Flares();
  bool Materials();
  bool Objects();
  bool Object(ZQX_ObjectDesc& object);
  bool Mesh(ZQX_MeshDesc& mesh, bool skin);
  bool Tree();
  bool Node(ZQX_KeyframerDesc& node);

  ZQX_ByteReader in_;
  ZQX_SceneDesc& scene_;
};

void SceneReader::Read() {
  if (in_.Str() != "TROVA") {
    // A string that could not be read at all counts as truncated data, not as a wrong signature.
    scene_.result = in_.Failed() ? ZQX_SceneRead::kTruncated : ZQX_SceneRead::kBadSignature;
    return;
  }
  if (!Flares()) return;
  scene_.frameCount = in_.U32();
  // Ended records kTruncated; its false result is discarded because Read returns nothing.
  if (in_.Failed()) return void(Ended());
  if (!Marker(ZQX_MARKER_MATERIALS) || !Materials()) return;
  if (!Marker(ZQX_MARKER_OBJECTS) || !Objects()) return;
  if (!Marker(ZQX_MARKER_KEYFRAMER) || !Tree()) return;
  scene_.result = ZQX_SceneRead::kComplete;
}

bool SceneReader::Marker(uint32_t expected) {
  const uint32_t marker = in_.U32();
  if (in_.Failed()) return Ended();
  // A marker that was read but differs from the expected one stops reading with kBadMarker.
  return marker == expected || Stop(ZQX_SceneRead::kBadMarker);
}

bool SceneReader::Flares() {
  const uint32_t frames = in_.U32();
  for (uint32_t f = 0; f < frames && !in_.Failed(); ++f) {
    ZQX_FlareFrameDesc frame;
    frame.frame = in_.U32();
    uint32_t count;
    // On a refused count the reader is already failed, so the break leads to kTruncated at the
    // return below.
    if (!ReadCount(in_, kFlareBytes, count)) break;
    frame.flares.resize(count);
    for (ZQX_FlareDesc& flare : frame.flares) {
      flare.x = in_.I32();
      flare.y = in_.I32();
      flare.size = in_.F32();
      flare.spare = in_.U32();
    }
    // A frame whose flares ran past the end is dropped, not kept half filled.
    if (!in_.Failed()) scene_.flareFrames.push_back(std::move(frame));
  }
  // Returns true when all was read; otherwise Ended sets kTruncated and returns false.
  return !in_.Failed() || Ended();
}

bool SceneReader::Materials() {
  const uint32_t count = in_.U32();
  for (uint32_t i = 0; i < count && !in_.Failed(); ++i) {
    ZQX_MaterialDesc m;
    m.name = in_.Str();
    m.flags = in_.U32();
    m.alpha = in_.F32();
    m.red = in_.F32();
    m.green = in_.F32();
    m.blue = in_.F32();
    // With the untextured flag no texture names are stored; the second name follows only when the
    // second-texture flag is also set.
    if (!(m.flags & ZQX_MATERIAL_UNTEXTURED)) {
      m.texture = in_.Str();
      if (m.flags & ZQX_MATERIAL_SECOND_TEXTURE) m.texture2 = in_.Str();
    }
    if (!in_.Failed()) scene_.materials.push_back(std::move(m));
  }
  return !in_.Failed() || Ended();
}

bool SceneReader::Objects() {
  const uint32_t count = in_.U32();
  for (uint32_t i = 0; i < count && !in_.Failed(); ++i) {
    ZQX_ObjectDesc object;
    // Object has already set the result (unknown type, bone count or truncation), so this returns
    // at once and the line below cannot replace that reason with kTruncated.
    if (!Object(object)) return false;
    if (!in_.Failed()) scene_.objects.push_back(std::move(object));
  }
  return !in_.Failed() || Ended();
}

bool SceneReader::Object(ZQX_ObjectDesc& o) {
  o.name = in_.Str();
  o.type = in_.U32();
  if (in_.Failed()) return Ended();
  switch (o.type) {
    case ZQX_OBJECT_CAMERA:
      // Fixed-size payloads return true even if the data ran out; Objects sees the failed reader,
      // drops the object and reports kTruncated.
      o.position = in_.Vec3();
      o.fov = in_.F32();
      return true;
    case ZQX_OBJECT_TARGET:
      o.viewer = in_.Str();
      o.position = in_.Vec3();
      return true;
    case ZQX_OBJECT_LIGHT:
      o.position = in_.Vec3();
      return true;
    case ZQX_OBJECT_SEGMENTED_MESH: return Mesh(o.mesh, false);
    case ZQX_OBJECT_SKIN: return Mesh(o.mesh, true);
    case ZQX_OBJECT_VIEWER:
      o.position = in_.Vec3();
      o.fov = in_.F32();
      o.roll = in_.F32();
      return true;
    default:
      // The payload size of other types is unknown, so nothing after it can be found.
      return Stop(ZQX_SceneRead::kUnknownObject);
  }
}

bool SceneReader::Mesh(ZQX_MeshDesc& mesh, bool skin) {
  // All header fields are read before any check, and one failure check below covers them all.
  const uint32_t vertex_count = in_.U32();
  mesh.primitiveCount = in_.U32();
  const uint32_t index_count = in_.U32();
  mesh.hidden = in_.U32();
  mesh.pivot = in_.Vec3();
  const uint32_t segment_count = in_.U32();
  if (skin) {
    mesh.boneCount = in_.U32();
    // The bound is checked only when the count was really read, so that missing data is reported
    // as truncation rather than as a bad bone count.
    if (!in_.Failed() && mesh.boneCount > ZQX_MAX_BONES) return Stop(ZQX_SceneRead::kBadBoneCount);
  } else {
    mesh.morphable = in_.U32();
  }
  if (in_.Failed()) return Ended();

  // Refuses a vertex count the remaining data cannot hold before resizing; for example 1000 skin
  // vertices need 48000 bytes.
  if (!in_.CanHold(vertex_count, skin ? kSkinVertexBytes : kMeshVertexBytes)) {
    in_.Fail();
    return Ended();
  }
  if (skin) {
    mesh.skinVertices.resize(vertex_count);
    for (ZQX_SkinVertexDesc& v : mesh.skinVertices) {
      ReadFloats(in_, v.position, 3);
      ReadFloats(in_, v.normal, 3);
      ReadFloats(in_, v.weight, 3);
      v.matrixIndices = in_.U32();
      v.u = in_.F32();
      v.v = in_.F32();
    }
  } else {
    mesh.vertices.resize(vertex_count);
    for (ZQX_MeshVertex& v : mesh.vertices) {
      ReadFloats(in_, v.position, 3);
      ReadFloats(in_, v.normal, 3);
      v.u = in_.F32();
      v.v = in_.F32();
    }
  }
  // Each index is a 16-bit value, two bytes.
  if (!in_.CanHold(index_count, 2)) {
    in_.Fail();
    return Ended();
  }
  mesh.indices.resize(index_count);
  for (uint16_t& index : mesh.indices) index = in_.U16();

  // Segments carry strings and get no size check; the loop stops at the first failure, and Mesh
  // then returns false, so the whole object is dropped.
  for (uint32_t i = 0; i < segment_count && !in_.Failed(); ++i) {
    ZQX_SegmentDesc segment;
    segment.material = in_.Str();
    segment.startIndex = in_.U32();
    segment.primitiveCount = in_.U32();
    mesh.segments.push_back(std::move(segment));
  }
  return !in_.Failed() || Ended();
}

bool SceneReader::Node(ZQX_KeyframerDesc& n) {
  // Record layout: kind, flags, name, object name, position track, rotation track, scale track,
  // then the parts that depend on kind and flags.
  n.kind = in_.U32();
  n.flags = in_.U32();
  n.name = in_.Str();
  n.object = in_.Str();
  if (in_.Failed()) return Ended();
  if (!ZQX_ReadVectorTrack(in_, n.position)) return Ended();
  // Flag 0x04 picks Euler vector keys; without it the rotation is stored as quaternion keys.
  const bool rotation = (n.flags & ZQX_NODE_EULER) ? ZQX_ReadVectorTrack(in_, n.eulerRotation)
                                                    : ZQX_ReadQuaternionTrack(in_, n.quaternionRotation);
  if (!rotation || !ZQX_ReadVectorTrack(in_, n.scale)) return Ended();
  switch (n.kind) {
    case ZQX_NODE_BONE:
      n.boneIndex = in_.U32();
      // The 16 floats fill the matrix in the order of its rows in memory, starting at m[0][0].
      ReadFloats(in_, &n.boneMatrix.m[0][0], 16);
      break;
    case ZQX_NODE_MESH:
      // Morph keys come before visibility keys when both flags are set; swapping the order would
      // misread the data.
      if ((n.flags & ZQX_NODE_MORPH) && !ZQX_ReadMorphTrack(in_, n.morph)) return Ended();
      if ((n.flags & ZQX_NODE_VISIBILITY) && !ZQX_ReadVisibilityTrack(in_, n.visibility)) return Ended();
      break;
    case ZQX_NODE_VIEWER:
      // Viewer records store roll before field of view.
      if ((n.flags & ZQX_NODE_ROLL) && !ZQX_ReadValueEnvelope(in_, n.roll)) return Ended();
      if ((n.flags & ZQX_NODE_FOV) && !ZQX_ReadValueEnvelope(in_, n.fov)) return Ended();
      break;
    case ZQX_NODE_CAMERA:
      if ((n.flags & ZQX_NODE_FOV) && !ZQX_ReadValueEnvelope(in_, n.fov)) return Ended();
      break;
    default: break;
  }
  return !in_.Failed() || Ended();
}

// The tree is stored depth first: a record, its child's whole subtree, then its sibling. It is
// read with an explicit stack of the records whose child subtree is being read, so the depth of
// the file never becomes the depth of the program's stack.
bool SceneReader::Tree() {
  auto& nodes = scene_.keyframers;
  // A record is appended only after it has been read whole, and index receives its position in
  // keyframers.
  auto read_node = [&](int32_t& index) {
    ZQX_KeyframerDesc node;
    if (!Node(node)) return false;
    index = static_cast<int32_t>(nodes.size());
    nodes.push_back(std::move(node));
    return true;
  };
  int32_t current;
  // The first record becomes keyframers[0], the root.
  if (!read_node(current)) return false;
  std::vector<int32_t> open;  // records whose child subtree is being read
  for (;;) {
    if (nodes[current].flags & ZQX_NODE_HAS_CHILD) {
      // open holds the ancestors of the child about to be read, so at most 1024 nested children
      // are accepted before kTooDeep.
      if (open.size() >= ZQX_MAX_TREE_DEPTH) return Stop(ZQX_SceneRead::kTooDeep);
      open.push_back(current);
      int32_t child;
      if (!read_node(child)) return false;
      // Indices rather than references are kept because push_back in read_node can reallocate
      // nodes.
      nodes[open.back()].child = child;
      current = child;
      continue;
    }
    // No child: the next record is this one's sibling, or that of the nearest open record.
    for (;;) {
      // Example: root A has child B, B has sibling C, and C has neither; after C, A is popped from
      // open, and since A has no sibling and open is empty the tree is done.
      if (nodes[current].flags & ZQX_NODE_HAS_SIBLING) {
        int32_t sibling;
        if (!read_node(sibling)) return false;
        nodes[current].sibling = sibling;
        current = sibling;
        break;
      }
      if (open.empty()) return true;
      current = open.back();
      open.pop_back();
    }
  }
}

// Every spline key ends with its time, tension, bias, continuity and the two eases; every data
// key with its time and the two eases.
template <class Key>
void ReadSplineTail(ZQX_ByteReader& in, Key& k) {
  // Order of the 24 bytes that end every spline key after its value.
  k.time = in.F32();
  k.T = in.F32();
  k.B = in.F32();
  k.C = in.F32();
  k.E2 = in.F32();
  k.E1 = in.F32();
}
template <class Key>
void ReadEaseTail(ZQX_ByteReader& in, Key& k) {
  // Order of the 12 bytes that end every data key after its datum or name.
  k.time = in.F32();
  k.E2 = in.F32();
  k.E1 = in.F32();
}

}  // namespace

// Vector keys are a 12-byte value followed by the spline tail, 36 bytes per key.
bool ZQX_ReadVectorTrack(ZQX_ByteReader& in, std::vector<ZQX_VectorKey>& keys) {
  uint32_t count;
  if (!ReadCount(in, kVectorKeyBytes, count)) return false;
  // Resized only after ReadCount has checked that the data can hold every key.
  keys.resize(count);
  for (ZQX_VectorKey& k : keys) {
    k.value = in.Vec3();
    ReadSplineTail(in, k);
  }
  return !in.Failed();
}

// Quaternion keys store axis and angle (16 bytes) before the spline tail.
bool ZQX_ReadQuaternionTrack(ZQX_ByteReader& in, std::vector<ZQX_QuaternionKey>& keys) {
  uint32_t count;
  if (!ReadCount(in, kQuaternionKeyBytes, count)) return false;
  keys.resize(count);
  for (ZQX_QuaternionKey& k : keys) {
    k.axis = in.Vec3();
    k.angle = in.F32();
    ReadSplineTail(in, k);
  }
  return !in.Failed();
}

bool ZQX_ReadValueEnvelope(ZQX_ByteReader& in, std::vector<ZQX_ValueKey>& keys) {
  uint32_t count;
  if (!ReadCount(in, kValueKeyBytes, count)) return false;
  keys.resize(count);
  for (ZQX_ValueKey& k : keys) {
    k.value = in.F32();
    ReadSplineTail(in, k);
  }
  return !in.Failed();
}

// Visibility keys are a 32-bit datum followed by time and the two eases.
bool ZQX_ReadVisibilityTrack(ZQX_ByteReader& in, std::vector<ZQX_DataKey>& keys) {
  uint32_t count;
  if (!ReadCount(in, kVisibilityKeyBytes, count)) return false;
  keys.resize(count);
  for (ZQX_DataKey& k : keys) {
    k.datum = in.U32();
    ReadEaseTail(in, k);
  }
  return !in.Failed();
}

// Morph keys begin with a string, so their size varies; the check uses the shortest possible key.
bool ZQX_ReadMorphTrack(ZQX_ByteReader& in, std::vector<ZQX_MorphKeyDesc>& keys) {
  uint32_t count;
  if (!ReadCount(in, kMorphKeyBytes, count)) return false;
  keys.resize(count);
  for (ZQX_MorphKeyDesc& k : keys) {
    k.mesh = in.Str();
    ReadEaseTail(in, k);
  }
  return !in.Failed();
}

// Moves the weights ahead of the normal to match the device layout; the values are copied
// unchanged.
ZQX_SkinVertex ZQX_ToDeviceSkinVertex(const ZQX_SkinVertexDesc& v) {
  ZQX_SkinVertex d;
  for (int i = 0; i < 3; ++i) {
    d.position[i] = v.position[i];
    d.weight[i] = v.weight[i];
    d.normal[i] = v.normal[i];
  }
  d.matrixIndices = v.matrixIndices;
  d.u = v.u;
  d.v = v.v;
  return d;
}

// Uses only the segmented-mesh vertices; a skin's vertices are not counted. Example: (1,2,3) and
// (-1,5,0) give minimum (-1,2,0) and maximum (1,5,3).
void ZQX_MeshBounds(const ZQX_MeshDesc& mesh, ZQX_CVector& box_min, ZQX_CVector& box_max) {
  box_min = box_max = ZQX_CVector();
  bool first = true;
  for (const ZQX_MeshVertex& v : mesh.vertices) {
    const ZQX_CVector p(v.position);
    if (first) {
      box_min = box_max = p;
      first = false;
      continue;
    }
    box_min = ZQX_CVector(std::min(box_min.x, p.x), std::min(box_min.y, p.y), std::min(box_min.z, p.z));
    box_max = ZQX_CVector(std::max(box_max.x, p.x), std::max(box_max.y, p.y), std::max(box_max.z, p.z));
  }
}

// result starts as kComplete, and Read overwrites it with kComplete again or with the reason
// reading stopped.
ZQX_SceneDesc ZQX_ReadScene(std::span<const uint8_t> file) {
  ZQX_SceneDesc scene;
  SceneReader(file, scene).Read();
  return scene;
}

ZQX_SceneDesc ZQX_ReadSceneFile(const std::string& path) {
  const auto bytes = ZQX_ReadWholeFile(path);
  // A file that cannot be read whole gives an empty scene with kCannotOpen.
  if (!bytes) {
    ZQX_SceneDesc scene;
    scene.result = ZQX_SceneRead::kCannotOpen;
    return scene;
  }
  return ZQX_ReadScene(*bytes);
}
