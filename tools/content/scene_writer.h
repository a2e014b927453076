// Writes "TROVA" scene files from scene descriptions, in exactly the layout the scene reader
// takes: the flare lists, the frame count, materials, objects and the keyframer tree with its
// tracks. Tools and tests build scenes with it. Strings are written as given (the reader keeps
// the first 255 characters). Depends on the engine's scene descriptions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene_format.h"

// Little-endian output of the scene file's primitive items.
class ZQX_ByteWriter {
 public:
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void Vec3(const ZQX_CVector& v);
  // The characters and a terminating zero.
  void Str(const std::string& s);

  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The whole file for a scene. The keyframer records' child and sibling flags (0x01, 0x02) come
// from the tree's links; every other flag is written as given and decides which optional items
// follow, as the reader expects. An object of an unknown type is written as its name and type only.
std::vector<uint8_t> ZQX_WriteScene(const ZQX_SceneDesc& scene);
// Writes the scene to a file; false when the file cannot be written.
bool ZQX_WriteSceneFile(const std::string& path, const ZQX_SceneDesc& scene);

// Track writers in the scene file's layout (key count, then the keys).
void ZQX_WriteVectorTrack(ZQX_ByteWriter& out, const std::vector<ZQX_VectorKey>& keys);
void ZQX_WriteQuaternionTrack(ZQX_ByteWriter& out, const std::vector<ZQX_QuaternionKey>& keys);
void ZQX_WriteValueEnvelope(ZQX_ByteWriter& out, const std::vector<ZQX_ValueKey>& keys);
void ZQX_WriteVisibilityTrack(ZQX_ByteWriter& out, const std::vector<ZQX_DataKey>& keys);
void ZQX_WriteMorphTrack(ZQX_ByteWriter& out, const std::vector<ZQX_MorphKeyDesc>& keys);
