// The pipeline key: every state that changes generated shader code, reduced to a plain struct of
// bitfields with zero padding, compared and hashed byte for byte. Numbers (matrices, colours,
// fog distances, the tween factor) are uniforms and never part of the key.
// Depends on: platform/d3d/state.h, platform/d3d/vertex_layout.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/d3d/state.h"
#include "platform/d3d/vertex_layout.h"

namespace d3d {

enum class PositionKind : uint32_t { None = 0, Transformed = 1, Pretransformed = 2 };
enum class BlendKind : uint32_t { None = 0, Weights = 1, Tween = 2 };
enum class ColorSource : uint32_t { Material = 0, Diffuse = 1, Specular = 2 };
enum class FogKind : uint32_t { None = 0, Linear = 1, Exp = 2, Exp2 = 3 };
enum class TexGen : uint32_t { PassThru = 0, Normal = 1, Position = 2, Reflection = 3 };

// One active texture stage. Arguments keep their selector and modifier bits (6 bits).
struct StageKey {
  uint32_t colorOp : 5;
  uint32_t colorArg0 : 6;
  uint32_t colorArg1 : 6;
  uint32_t colorArg2 : 6;
  uint32_t alphaOp : 5;
  uint32_t textured : 1;  // a texture is bound to the stage
  uint32_t pad0 : 3;
  uint32_t alphaArg0 : 6;
  uint32_t alphaArg1 : 6;
  uint32_t alphaArg2 : 6;
  uint32_t texGen : 2;    // TexGen
  uint32_t texSet : 3;    // vertex texture-coordinate set for PassThru
  uint32_t texCount : 3;  // TEXTURETRANSFORMFLAGS COUNTn (0 = no transform)
  uint32_t projected : 1;
  uint32_t pad1 : 5;
};

struct FFKey {
  // Vertex inputs.
  uint32_t position : 2;  // PositionKind
  uint32_t normal : 1;
  uint32_t diffuse : 1;
  uint32_t specular : 1;
  uint32_t weights : 3;  // blend weights in the vertex (0..4)
  uint32_t indices : 1;  // four blend-index bytes in the vertex
  uint32_t position2 : 1;
  uint32_t normal2 : 1;
  uint32_t texSets : 8;      // mask of texture-coordinate sets in the vertex
  uint32_t pad0 : 13;
  uint32_t texSetDims : 16;  // components - 1 of each set, 2 bits per set
  uint32_t pad1 : 16;
  // Vertex processing.
  uint32_t blend : 2;          // BlendKind
  uint32_t blendMatrices : 3;  // matrices blended (1..4)
  uint32_t indexed : 1;        // blend indices select WORLDMATRIX(n)
  uint32_t lighting : 1;
  uint32_t specularEnable : 1;
  uint32_t localViewer : 1;
  uint32_t normalize : 1;
  uint32_t lightCount : 4;
  uint32_t lightTypes : 16;  // D3DLIGHTTYPE per active light, 2 bits each
  uint32_t pad2 : 2;
  uint32_t diffuseSource : 2;  // ColorSource
  uint32_t ambientSource : 2;
  uint32_t specularSource : 2;
  uint32_t emissiveSource : 2;
  uint32_t fog : 2;  // FogKind
  uint32_t rangeFog : 1;
  uint32_t tableFog : 1;  // the fog factor comes from each pixel's depth, not from the vertices
  uint32_t alphaTest : 4;  // D3DCMPFUNC, 0 = off
  uint32_t flatShade : 1;
  uint32_t stageCount : 4;  // active texture stages (the cascade ends at the first inactive one)
  uint32_t pad3 : 11;
  uint32_t vertexProgram;  // 0 = fixed function, else the id of a translated vertex program
  StageKey stages[D3D_MAX_TEXTURE_STAGES];

  FFKey() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
  bool operator==(const FFKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
static_assert(sizeof(FFKey) == 5 * 4 + 8 * 8, "FFKey must have no hidden padding");

struct FFKeyHash {
  size_t operator()(const FFKey& key) const;
};

// Builds the key of a draw from the recorded state, the vertex layout, the stages that have a
// texture bound (bit per stage) and the vertex program (0 = fixed function).
FFKey BuildKey(const DeviceState& state, const VertexLayout& layout, uint32_t texturedStages, uint32_t vertexProgram);

// The parts of a key its vertex shader and its fragment shader are generated from (the other
// fields zero). A state that only one stage reads leaves the other stage's key as it was, so
// that stage's compiled shader serves the new program too.
FFKey VertexStageKey(const FFKey& key);
FFKey FragmentStageKey(const FFKey& key);

// True when a texture-stage state or render state changes the key (others only change uniforms
// or GL state).
bool StageStateInKey(DWORD type);
bool RenderStateInKey(DWORD state);

}  // namespace d3d
