// Building blocks of scene descriptions for the scene writer: keys, keyframer records, quads and
// cameras, so the sample show, the tests and the benchmarks put their scenes together the same way.
// Depends on the engine's scene descriptions (engine/scene_format.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene_format.h"

namespace scenebuild {

// A vector key without tangent settings.
ZQX_VectorKey Key(float time, float x, float y, float z);

// A keyframer record of the kind that drives the object along the position keys (no rotation or
// scale keys).
ZQX_KeyframerDesc Node(uint32_t kind, const std::string& name, const std::string& object,
                       std::vector<ZQX_VectorKey> position);
// The same with one fixed position.
ZQX_KeyframerDesc Node(uint32_t kind, const std::string& name, const std::string& object, ZQX_CVector position = {});

// Links the records as a row of siblings under the first: [0] root, [1..] its following siblings.
void LinkSiblings(std::vector<ZQX_KeyframerDesc>& nodes);

// Appends a quad of two triangles with corners a, b, c, d (clockwise seen from the front), the
// normal and uv (0,0), (1,0), (1,1), (0,1) at the corners; one segment with the material.
void AddFace(ZQX_MeshDesc& mesh, const ZQX_CVector (&corner)[4], ZQX_CVector normal, const std::string& material);
// A face at depth z covering x0..x1, y0..y1, facing -z, uv (0,0) at the top left (x0, y1).
void AddQuad(ZQX_MeshDesc& mesh, float x0, float y0, float x1, float y1, float z, const std::string& material);

// A camera object of the field of view (degrees) at the position.
ZQX_ObjectDesc Camera(const std::string& name, float fov, ZQX_CVector position = {});

}  // namespace scenebuild
