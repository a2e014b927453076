// Writing "TROVA" scene files from descriptions (see scene_writer.h).
#include "tools/content/scene_writer.h"

#include <cstring>

#include "tools/content/file_output.h"

// Low byte first: 0x1234 is written as 0x34, 0x12.
void ZQX_ByteWriter::U16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ZQX_ByteWriter::U32(uint32_t v) {
  // Low half first, so 0x11223344 goes out as bytes 44 33 22 11, the same little-endian order as
  // U16.
  U16(static_cast<uint16_t>(v));
  U16(static_cast<uint16_t>(v >> 16));
}

void ZQX_ByteWriter::F32(float v) {
  uint32_t bits;
  // memcpy copies the float's bit pattern into an integer without reading the float through an
  // integer pointer. For example, 1.0f becomes 0x3F800000, written as 00 00 80 3F.
  std::memcpy(&bits, &v, sizeof bits);
  U32(bits);
}

void ZQX_ByteWriter::Vec3(const ZQX_CVector& v) {
  F32(v.x);
  F32(v.y);
  F32(v.z);
}

void ZQX_ByteWriter::Str(const std::string& s) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  // An empty string is written as a single zero byte.
  bytes_.push_back(0);
}

namespace {

void WriteFloats(ZQX_ByteWriter& out, const float* v, int n) {
  for (int i = 0; i < n; ++i) out.F32(v[i]);
}

void WriteMaterial(ZQX_ByteWriter& out, const ZQX_MaterialDesc& m) {
  out.Str(m.name);
  out.U32(m.flags);
  out.F32(m.alpha);
  out.F32(m.red);
  out.F32(m.green);
  out.F32(m.blue);
  // Texture names follow only for textured materials, and the second only when its flag is also
  // set. A reader has to test the same flags in the same order to stay in step.
  if (!(m.flags & ZQX_MATERIAL_UNTEXTURED)) {
    out.Str(m.texture);
    if (m.flags & ZQX_MATERIAL_SECOND_TEXTURE) out.Str(m.texture2);
  }
}

void WriteMesh(ZQX_ByteWriter& out, const ZQX_MeshDesc& mesh, bool skin) {
  // The count comes from the list that is actually written (skinVertices for skins, vertices
  // otherwise), so the count and the data agree.
  out.U32(static_cast<uint32_t>(skin ? mesh.skinVertices.size() : mesh.vertices.size()));
  out.U32(mesh.primitiveCount);
  out.U32(static_cast<uint32_t>(mesh.indices.size()));
  out.U32(mesh.hidden);
  out.Vec3(mesh.pivot);
  out.U32(static_cast<uint32_t>(mesh.segments.size()));
  // Skins write boneCount and per-vertex weights and matrix indices. Plain meshes write morphable
  // instead. Both then go on to the same indices and segments.
  if (skin) {
    out.U32(mesh.boneCount);
    for (const ZQX_SkinVertexDesc& v : mesh.skinVertices) {
      WriteFloats(out, v.position, 3);
      WriteFloats(out, v.normal, 3);
      WriteFloats(out, v.weight, 3);
      out.U32(v.matrixIndices);
      out.F32(v.u);
      out.F32(v.v);
    }
  } else {
    out.U32(mesh.morphable);
    for (const ZQX_MeshVertex& v : mesh.vertices) {
      WriteFloats(out, v.position, 3);
      WriteFloats(out, v.normal, 3);
      out.F32(v.u);
      out.F32(v.v);
    }
  }
  // Indices are written as 16-bit values, two bytes each.
  for (uint16_t index : mesh.indices) out.U16(index);
  for (const ZQX_SegmentDesc& s : mesh.segments) {
    out.Str(s.material);
    out.U32(s.startIndex);
    out.U32(s.primitiveCount);
  }
}

void WriteObject(ZQX_ByteWriter& out, const ZQX_ObjectDesc& o) {
  out.Str(o.name);
  out.U32(o.type);
  // The type decides which items follow the name and type. A type without a case ends right after
  // the type.
  switch (o.type) {
    case ZQX_OBJECT_CAMERA:
      out.Vec3(o.position);
      out.F32(o.fov);
      break;
    case ZQX_OBJECT_TARGET:
      out.Str(o.viewer);
      out.Vec3(o.position);
      break;
    case ZQX_OBJECT_LIGHT: out.Vec3(o.position); break;
    case ZQX_OBJECT_SEGMENTED_MESH: WriteMesh(out, o.mesh, false); break;
    case ZQX_OBJECT_SKIN: WriteMesh(out, o.mesh, true); break;
    case ZQX_OBJECT_VIEWER:
      out.Vec3(o.position);
      out.F32(o.fov);
      out.F32(o.roll);
      break;
    default: break;
  }
}

bool ValidLink(const std::vector<ZQX_KeyframerDesc>& nodes, int32_t link) {
  // Negative values and indexes past the end both count as no link, so neither the flags nor the
  // walk refer to an absent record.
  return link >= 0 && static_cast<size_t>(link) < nodes.size();
}

void WriteNode(ZQX_ByteWriter& out, const std::vector<ZQX_KeyframerDesc>& nodes, const ZQX_KeyframerDesc& n) {
  // The caller's child and sibling bits are cleared and then set again from the links, so each bit
  // is set exactly when a linked record follows in the file.
  uint32_t flags = n.flags & ~(ZQX_NODE_HAS_CHILD | ZQX_NODE_HAS_SIBLING);
  if (ValidLink(nodes, n.child)) flags |= ZQX_NODE_HAS_CHILD;
  if (ValidLink(nodes, n.sibling)) flags |= ZQX_NODE_HAS_SIBLING;
  out.U32(n.kind);
  out.U32(flags);
  out.Str(n.name);
  out.Str(n.object);
  ZQX_WriteVectorTrack(out, n.position);
  // The euler flag chooses which rotation track is written; the other one is left out entirely.
  if (flags & ZQX_NODE_EULER)
    ZQX_WriteVectorTrack(out, n.eulerRotation);
  else
    ZQX_WriteQuaternionTrack(out, n.quaternionRotation);
  ZQX_WriteVectorTrack(out, n.scale);
  switch (n.kind) {
    case ZQX_NODE_BONE:
      out.U32(n.boneIndex);
      // The 16 floats are written in the order they lie in m, row by row.
      WriteFloats(out, &n.boneMatrix.m[0][0], 16);
      break;
    case ZQX_NODE_MESH:
      if (flags & ZQX_NODE_MORPH) ZQX_WriteMorphTrack(out, n.morph);
      if (flags & ZQX_NODE_VISIBILITY) ZQX_WriteVisibilityTrack(out, n.visibility);
      break;
    case ZQX_NODE_VIEWER:
      if (flags & ZQX_NODE_ROLL) ZQX_WriteValueEnvelope(out, n.roll);
      if (flags & ZQX_NODE_FOV) ZQX_WriteValueEnvelope(out, n.fov);
      break;
    case ZQX_NODE_CAMERA:
      if (flags & ZQX_NODE_FOV) ZQX_WriteValueEnvelope(out, n.fov);
      break;
    default: break;
  }
}

// Depth first from the root: a record, its child's whole subtree, then its sibling. A stack of
// pending siblings keeps deep trees off the program's stack; each record is written once even if
// links form a cycle.
void WriteTree(ZQX_ByteWriter& out, const std::vector<ZQX_KeyframerDesc>& nodes) {
  // With no records, the keyframer section holds only its marker.
  if (nodes.empty()) return;
  std::vector<bool> written(nodes.size(), false);
  std::vector<int32_t> pending{0};
  while (!pending.empty()) {
    const int32_t index = pending.back();
    pending.pop_back();
    // Skipping indexes already written stops a cycle from looping forever and writes a shared
    // record only once. Only records reachable from record 0 are written.
    if (written[index]) continue;
    written[index] = true;
    const ZQX_KeyframerDesc& n = nodes[index];
    WriteNode(out, nodes, n);
    // The sibling is pushed before the child, so the child pops first. Example: 0 has child 1 and
    // sibling 2, and 1 has sibling 3; the order is 0, 1, 3, 2.
    if (ValidLink(nodes, n.sibling)) pending.push_back(n.sibling);
    if (ValidLink(nodes, n.child)) pending.push_back(n.child);
  }
}

// The shared ends of the keys, as the reader takes them: time, tension, bias, continuity and
// the two eases for spline keys; time and the two eases for data keys.
template <class Key>
void WriteSplineTail(ZQX_ByteWriter& out, const Key& k) {
  out.F32(k.time);
  out.F32(k.T);
  out.F32(k.B);
  out.F32(k.C);
  // E2 is written before E1, here and in WriteEaseTail.
  out.F32(k.E2);
  out.F32(k.E1);
}
template <class Key>
void WriteEaseTail(ZQX_ByteWriter& out, const Key& k) {
  out.F32(k.time);
  out.F32(k.E2);
  out.F32(k.E1);
}

}  // namespace

void ZQX_WriteVectorTrack(ZQX_ByteWriter& out, const std::vector<ZQX_VectorKey>& keys) {
  // Every track begins with its key count; an empty vector writes just a count of 0.
  out.U32(static_cast<uint32_t>(keys.size()));
  for (const ZQX_VectorKey& k : keys) {
    out.Vec3(k.value);
    WriteSplineTail(out, k);
  }
}

void ZQX_WriteQuaternionTrack(ZQX_ByteWriter& out, const std::vector<ZQX_QuaternionKey>& keys) {
  out.U32(static_cast<uint32_t>(keys.size()));
  for (const ZQX_QuaternionKey& k : keys) {
    out.Vec3(k.axis);
    out.F32(k.angle);
    WriteSplineTail(out, k);
  }
}

void ZQX_WriteValueEnvelope(ZQX_ByteWriter& out, const std::vector<ZQX_ValueKey>& keys) {
  out.U32(static_cast<uint32_t>(keys.size()));
  for (const ZQX_ValueKey& k : keys) {
    out.F32(k.value);
    WriteSplineTail(out, k);
  }
}

void ZQX_WriteVisibilityTrack(ZQX_ByteWriter& out, const std::vector<ZQX_DataKey>& keys) {
  out.U32(static_cast<uint32_t>(keys.size()));
  for (const ZQX_DataKey& k : keys) {
    // The datum goes out as an unsigned 32-bit value.
    out.U32(static_cast<uint32_t>(k.datum));
    WriteEaseTail(out, k);
  }
}

void ZQX_WriteMorphTrack(ZQX_ByteWriter& out, const std::vector<ZQX_MorphKeyDesc>& keys) {
  out.U32(static_cast<uint32_t>(keys.size()));
  for (const ZQX_MorphKeyDesc& k : keys) {
    // Morph keys carry a mesh name string in place of a value.
    out.Str(k.mesh);
    WriteEaseTail(out, k);
  }
}

std::vector<uint8_t> ZQX_WriteScene(const ZQX_SceneDesc& scene) {
  ZQX_ByteWriter out;
  // The name plus its terminating zero, six bytes, opens the file.
  out.Str("TROVA");
  out.U32(static_cast<uint32_t>(scene.flareFrames.size()));
  for (const ZQX_FlareFrameDesc& frame : scene.flareFrames) {
    out.U32(frame.frame);
    out.U32(static_cast<uint32_t>(frame.flares.size()));
    for (const ZQX_FlareDesc& f : frame.flares) {
      // Flare positions are signed, written with I32.
      out.I32(f.x);
      out.I32(f.y);
      out.F32(f.size);
      out.U32(f.spare);
    }
  }
  out.U32(scene.frameCount);
  // Markers separate the materials, objects and keyframer sections.
  out.U32(ZQX_MARKER_MATERIALS);
  out.U32(static_cast<uint32_t>(scene.materials.size()));
  for (const ZQX_MaterialDesc& m : scene.materials) WriteMaterial(out, m);
  out.U32(ZQX_MARKER_OBJECTS);
  out.U32(static_cast<uint32_t>(scene.objects.size()));
  for (const ZQX_ObjectDesc& o : scene.objects) WriteObject(out, o);
  out.U32(ZQX_MARKER_KEYFRAMER);
  // The keyframer section has no count. The child and sibling flags of the records tell a reader
  // where the tree ends.
  WriteTree(out, scene.keyframers);
  // Moving out of the local writer hands over its buffer rather than copying it.
  return std::move(out.Bytes());
}

bool ZQX_WriteSceneFile(const std::string& path, const ZQX_SceneDesc& scene) {
  const std::vector<uint8_t> bytes = ZQX_WriteScene(scene);
  // Building the bytes cannot fail, so the result depends only on the file write.
  return content::WriteWholeFile(path, bytes.data(), bytes.size());
}
