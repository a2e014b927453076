// Vertex layouts: what an FVF code or a vertex-shader declaration puts where in which stream,
// read as input registers v0..v16. The layout also says which inputs the fixed-function key sees.
// Depends on: platform/d3d/types.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d/types.h"

namespace d3d {

constexpr int kMaxStreams = 16;
constexpr int kInputRegisters = 17;  // v0..v16 (v15 POSITION2, v16 NORMAL2)

struct VertexElement {
  uint8_t reg;     // input register (D3DVSDE_...)
  uint8_t type;    // D3DVSDT_... type
  uint8_t stream;  // stream it is read from
  uint16_t offset; // byte offset in the stream's vertex
};

struct VertexLayout {
  std::vector<VertexElement> elements;
  bool pretransformed = false;  // FVF XYZRHW: screen-space positions
  DWORD fvfStride = 0;          // stride of stream 0 for FVF layouts (0 for declarations)
  uint32_t streamMask = 0;      // streams the layout reads
  std::vector<float> constants;  // CONST tokens: (register, x, y, z, w) groups, applied on set

  // The element that feeds a register, or null.
  const VertexElement* Find(DWORD reg) const;
};

// Layout of an FVF code; false when the code has no usable position.
bool LayoutFromFvf(DWORD fvf, VertexLayout* out);

// Layout of a declaration token list ended by D3DVSD_END(); reads at most maxTokens tokens.
// False for a list without an end, with a register out of range or with an unknown type.
bool LayoutFromDeclaration(const DWORD* tokens, size_t maxTokens, VertexLayout* out);

// Number of components and byte size of a declaration type; 0 for an unknown type.
int TypeComponents(DWORD type);
int TypeSize(DWORD type);

}  // namespace d3d
