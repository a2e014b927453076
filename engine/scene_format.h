// The "TROVA" scene file as plain descriptions: flare lists, materials, objects (cameras,
// targets, lights, segmented meshes, skins, viewers) and the keyframer tree with its tracks, read
// from a byte source bounded by its size. The scene loader turns these descriptions into device
// objects; the scene writer (tools/content) writes them back in the same layout.
//
// Reading stops at the first thing it cannot take: a wrong signature or section marker, an
// unknown object type, or the end of the data (also a count larger than the data can hold). What
// was read whole until then is kept; the record the reading stopped in is dropped.
// Depends on byte_reader and tracks.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/byte_reader.h"
#include "engine/math_types.h"
#include "engine/tracks.h"

// Section markers.
constexpr uint32_t ZQX_MARKER_MATERIALS = 0x1010;
constexpr uint32_t ZQX_MARKER_OBJECTS = 0x2020;
constexpr uint32_t ZQX_MARKER_KEYFRAMER = 0x3030;

// Object types.
constexpr uint32_t ZQX_OBJECT_CAMERA = 0xFF01;
constexpr uint32_t ZQX_OBJECT_TARGET = 0xFF02;
constexpr uint32_t ZQX_OBJECT_LIGHT = 0xFF03;
constexpr uint32_t ZQX_OBJECT_SEGMENTED_MESH = 0xFF04;
constexpr uint32_t ZQX_OBJECT_SKIN = 0xFF05;
constexpr uint32_t ZQX_OBJECT_VIEWER = 0xFF06;

// Keyframer record kinds (any other value is a plain node).
constexpr uint32_t ZQX_NODE_BONE = 0xEE01;
constexpr uint32_t ZQX_NODE_MESH = 0xEE02;
constexpr uint32_t ZQX_NODE_PLAIN = 0xEE03;
constexpr uint32_t ZQX_NODE_VIEWER = 0xEE04;
constexpr uint32_t ZQX_NODE_CAMERA = 0xEE05;
constexpr uint32_t ZQX_NODE_FREE = 0xEE07;

// Keyframer record flags.
constexpr uint32_t ZQX_NODE_HAS_CHILD = 0x01;
constexpr uint32_t ZQX_NODE_HAS_SIBLING = 0x02;
constexpr uint32_t ZQX_NODE_EULER = 0x04;
constexpr uint32_t ZQX_NODE_MORPH = 0x08;
constexpr uint32_t ZQX_NODE_VISIBILITY = 0x10;
constexpr uint32_t ZQX_NODE_FOV = 0x20;
constexpr uint32_t ZQX_NODE_ROLL = 0x40;

// Material flags that decide which texture names a material record carries.
constexpr uint32_t ZQX_MATERIAL_SECOND_TEXTURE = 0x001;
constexpr uint32_t ZQX_MATERIAL_UNTEXTURED = 0x040;

// The most bones a skin can address: a vertex's matrix index is one byte, index 0 is the skin.
constexpr uint32_t ZQX_MAX_BONES = 255;
// The deepest chain of child records read; deeper trees end the reading as damaged.
constexpr size_t ZQX_MAX_TREE_DEPTH = 1024;

struct ZQX_FlareDesc {
  int32_t x = 0, y = 0;  // screen pixels
  float size = 0.0f;
  uint32_t spare = 0;
};

struct ZQX_FlareFrameDesc {
  uint32_t frame = 0;  // stored, not used
  std::vector<ZQX_FlareDesc> flares;
};

struct ZQX_MaterialDesc {
  std::string name;
  uint32_t flags = 0;
  float alpha = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
  std::string texture;   // stored only without flag 0x040
  std::string texture2;  // stored only without 0x040 and with 0x001
};

// Segmented-mesh vertex, 32 bytes: position, normal, u, v.
struct ZQX_MeshVertex {
  float position[3] = {};
  float normal[3] = {};
  float u = 0.0f, v = 0.0f;
};

// Skin vertex as stored in the file: position, normal, three weights, four matrix-index bytes
// (lowest byte first), u, v.
struct ZQX_SkinVertexDesc {
  float position[3] = {};
  float normal[3] = {};
  float weight[3] = {};
  uint32_t matrixIndices = 0;
  float u = 0.0f, v = 0.0f;
};

// Skin vertex in the device's 48-byte layout: position, three blend weights, four matrix-index
// bytes, normal, u, v.
struct ZQX_SkinVertex {
  float position[3] = {};
  float weight[3] = {};
  uint32_t matrixIndices = 0;
  float normal[3] = {};
  float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(ZQX_MeshVertex) == 32 && sizeof(ZQX_SkinVertex) == 48, "vertex layouts the device reads");

// A stored skin vertex rearranged into the device layout.
ZQX_SkinVertex ZQX_ToDeviceSkinVertex(const ZQX_SkinVertexDesc& v);

struct ZQX_SegmentDesc {
  std::string material;
  uint32_t startIndex = 0;
  uint32_t primitiveCount = 0;
};

// The payload of a segmented mesh or skin. The vertex, index and segment counts of the file are
// the sizes of the arrays.
struct ZQX_MeshDesc {
  uint32_t primitiveCount = 0;
  uint32_t hidden = 0;
  ZQX_CVector pivot;
  uint32_t morphable = 0;  // segmented mesh only
  uint32_t boneCount = 0;  // skin only
  std::vector<ZQX_MeshVertex> vertices;          // segmented mesh
  std::vector<ZQX_SkinVertexDesc> skinVertices;  // skin
  std::vector<uint16_t> indices;
  std::vector<ZQX_SegmentDesc> segments;
};

struct ZQX_ObjectDesc {
  std::string name;
  uint32_t type = 0;
  ZQX_CVector position;  // camera, target, light, viewer
  float fov = 0.0f;      // camera, viewer (degrees)
  float roll = 0.0f;     // viewer (degrees)
  std::string viewer;    // target: the viewer it belongs to
  ZQX_MeshDesc mesh;     // segmented mesh, skin
};

struct ZQX_MorphKeyDesc {
  std::string mesh;  // morph shape, an object name
  float time = 0.0f, E2 = 0.0f, E1 = 0.0f;
};

// One keyframer record. Children and siblings are indices into ZQX_SceneDesc::keyframers
// (-1 for none); they, not the flag bits 0x01 and 0x02, say what the tree holds.
struct ZQX_KeyframerDesc {
  uint32_t kind = ZQX_NODE_PLAIN;
  uint32_t flags = 0;
  std::string name;
  std::string object;
  std::vector<ZQX_VectorKey> position;
  std::vector<ZQX_VectorKey> eulerRotation;            // with flag 0x04
  std::vector<ZQX_QuaternionKey> quaternionRotation;  // without flag 0x04 (time, axis, angle, TCB, eases)
  std::vector<ZQX_VectorKey> scale;
  uint32_t boneIndex = 0;  // bone: 1-based
  ZQX_CMatrix boneMatrix;  // bone
  std::vector<ZQX_MorphKeyDesc> morph;      // mesh node with 0x08
  std::vector<ZQX_DataKey> visibility;      // mesh node with 0x10
  std::vector<ZQX_ValueKey> roll;           // viewer node with 0x40
  std::vector<ZQX_ValueKey> fov;            // viewer or camera node with 0x20
  int32_t child = -1;
  int32_t sibling = -1;
};

// Bounding box of a segmented mesh's vertex positions, per axis (the first vertex sets both
// corners). Without vertices both corners are the origin.
void ZQX_MeshBounds(const ZQX_MeshDesc& mesh, ZQX_CVector& box_min, ZQX_CVector& box_max);

// How reading a scene ended.
enum class ZQX_SceneRead {
  kComplete,       // everything up to the end of the keyframer tree
  kCannotOpen,     // the file could not be opened
  kBadSignature,   // the first string is not "TROVA"
  kBadMarker,      // a section marker is wrong
  kTruncated,      // the data ended inside a record, or a count exceeds what the data can hold
  kUnknownObject,  // an object type whose payload is unknown
  kBadBoneCount,   // a skin with more bones than a vertex can address
  kTooDeep,        // a keyframer tree nested deeper than ZQX_MAX_TREE_DEPTH
};

struct ZQX_SceneDesc {
  std::vector<ZQX_FlareFrameDesc> flareFrames;
  uint32_t frameCount = 0;
  std::vector<ZQX_MaterialDesc> materials;
  std::vector<ZQX_ObjectDesc> objects;
  std::vector<ZQX_KeyframerDesc> keyframers;  // [0] is the root when not empty
  ZQX_SceneRead result = ZQX_SceneRead::kComplete;
};

// Reads a scene from memory; see the top of this file for where reading stops.
ZQX_SceneDesc ZQX_ReadScene(std::span<const uint8_t> file);
// Reads a scene file whole (through the platform's path resolver) and then as above.
ZQX_SceneDesc ZQX_ReadSceneFile(const std::string& path);

// Track readers in the scene file's layout: a key count, then the keys. Each returns false, with
// the reader failed, when the data ends first or cannot hold the count.
bool ZQX_ReadVectorTrack(ZQX_ByteReader& in, std::vector<ZQX_VectorKey>& keys);
bool ZQX_ReadQuaternionTrack(ZQX_ByteReader& in, std::vector<ZQX_QuaternionKey>& keys);
bool ZQX_ReadValueEnvelope(ZQX_ByteReader& in, std::vector<ZQX_ValueKey>& keys);
bool ZQX_ReadVisibilityTrack(ZQX_ByteReader& in, std::vector<ZQX_DataKey>& keys);
bool ZQX_ReadMorphTrack(ZQX_ByteReader& in, std::vector<ZQX_MorphKeyDesc>& keys);
