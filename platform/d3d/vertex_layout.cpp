// FVF codes and vertex-shader declarations turned into vertex layouts. FVF fields follow the
// fixed order position, blend weights (the last one may be four index bytes), normal, point
// size, diffuse, specular, texture coordinate sets.
// Depends on: platform/d3d/vertex_layout.h.
#include "platform/d3d/vertex_layout.h"

namespace d3d {

// A linear scan in element order; if two elements feed the same register, the first one is
// returned.
const VertexElement* VertexLayout::Find(DWORD reg) const {
  for (const VertexElement& e : elements)
    if (e.reg == reg) return &e;
  return nullptr;
}

// The 0 for an unknown type lets callers treat the type as unusable.
int TypeComponents(DWORD type) {
  switch (type) {
    case D3DVSDT_FLOAT1: return 1;
    case D3DVSDT_FLOAT2: return 2;
    case D3DVSDT_FLOAT3: return 3;
    case D3DVSDT_FLOAT4: return 4;
    case D3DVSDT_D3DCOLOR: return 4;
    case D3DVSDT_UBYTE4: return 4;
    case D3DVSDT_SHORT2: return 2;
    case D3DVSDT_SHORT4: return 4;
    default: return 0;
  }
}

// D3DCOLOR and UBYTE4 pack four components into 4 bytes, and SHORT2 packs two 16-bit values into
// 4.
int TypeSize(DWORD type) {
  switch (type) {
    case D3DVSDT_FLOAT1: return 4;
    case D3DVSDT_FLOAT2: return 8;
    case D3DVSDT_FLOAT3: return 12;
    case D3DVSDT_FLOAT4: return 16;
    case D3DVSDT_D3DCOLOR: return 4;
    case D3DVSDT_UBYTE4: return 4;
    case D3DVSDT_SHORT2: return 4;
    case D3DVSDT_SHORT4: return 8;
    default: return 0;
  }
}

bool LayoutFromFvf(DWORD fvf, VertexLayout* out) {
  *out = VertexLayout{};
  // Each element starts where the previous one ended, so after the last field the offset is the
  // vertex stride.
  uint16_t offset = 0;
  auto add = [&](DWORD reg, DWORD type) {
    out->elements.push_back({static_cast<uint8_t>(reg), static_cast<uint8_t>(type), 0, offset});
    offset = static_cast<uint16_t>(offset + TypeSize(type));
  };
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == 0) return false;
  if (position == D3DFVF_XYZRHW) {
    add(D3DVSDE_POSITION, D3DVSDT_FLOAT4);
    out->pretransformed = true;
  } else {
    add(D3DVSDE_POSITION, D3DVSDT_FLOAT3);
    if (position >= D3DFVF_XYZB1) {
      // Example: XYZB3 gives 3 betas; with LASTBETA_UBYTE4 the last one holds index bytes, leaving
      // 2 weights read as FLOAT2, followed by a UBYTE4 BLENDINDICES element.
      int betas = static_cast<int>((position - D3DFVF_XYZRHW) / 2);  // XYZB1 = 1 .. XYZB5 = 5
      bool ubyteIndices = (fvf & D3DFVF_LASTBETA_UBYTE4) != 0;
      int weights = ubyteIndices ? betas - 1 : betas;
      // The cap keeps FLOAT1 + (weights - 1) within FLOAT1..FLOAT4.
      if (weights > 4) weights = 4;
      if (weights > 0) add(D3DVSDE_BLENDWEIGHT, D3DVSDT_FLOAT1 + static_cast<DWORD>(weights - 1));
      if (ubyteIndices) add(D3DVSDE_BLENDINDICES, D3DVSDT_UBYTE4);
    }
  }
  if (fvf & D3DFVF_NORMAL) add(D3DVSDE_NORMAL, D3DVSDT_FLOAT3);
  if (fvf & D3DFVF_PSIZE) add(D3DVSDE_PSIZE, D3DVSDT_FLOAT1);
  if (fvf & D3DFVF_DIFFUSE) add(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR);
  if (fvf & D3DFVF_SPECULAR) add(D3DVSDE_SPECULAR, D3DVSDT_D3DCOLOR);
  DWORD sets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // The count field can hold values up to 15; anything above eight is cut to eight sets, one each
  // for TEXCOORD0..7.
  if (sets > 8) sets = 8;
  for (DWORD i = 0; i < sets; ++i) {
    // TEXCOORDSIZEn bits: 0 = two floats, 1 = three, 2 = four, 3 = one.
    static constexpr DWORD kSizeType[4] = {D3DVSDT_FLOAT2, D3DVSDT_FLOAT3, D3DVSDT_FLOAT4, D3DVSDT_FLOAT1};
    // Each set has two size bits starting at bit 16. Example: set 1 with bits 18-19 equal to 1 is
    // FLOAT3, 12 bytes.
    add(D3DVSDE_TEXCOORD0 + i, kSizeType[(fvf >> (16 + 2 * i)) & 3]);
  }
  out->fvfStride = offset;
  // FVF layouts read from stream 0 only.
  out->streamMask = 1;
  return true;
}

bool LayoutFromDeclaration(const DWORD* tokens, size_t maxTokens, VertexLayout* out) {
  *out = VertexLayout{};
  if (!tokens) return false;
  DWORD stream = 0;
  uint32_t offset = 0;
  // The loop stops at maxTokens, so a list without D3DVSD_END() in range ends in the false return
  // below.
  for (size_t i = 0; i < maxTokens; ++i) {
    DWORD token = tokens[i];
    if (token == D3DVSD_END()) return true;
    // The token type sits in the top three bits.
    DWORD type = (token & 0xE0000000u) >> D3DVSD_TOKENTYPESHIFT;
    switch (type) {
      case D3DVSD_TOKEN_NOP:
        break;
      case D3DVSD_TOKEN_STREAM:
        if (token & 0x10000000u) break;  // tessellator stream: nothing to read
        stream = token & 0xF;
        // A STREAM token restarts the offset at 0, so elements after it are placed from the start
        // of that stream's vertex.
        offset = 0;
        break;
      case D3DVSD_TOKEN_STREAMDATA:
        if (token & 0x10000000u) {
          // Skipped dwords move the offset without adding an element: SKIP(2) places the next
          // element 8 bytes further on.
          offset += 4 * ((token >> 16) & 0xF);  // SKIP(n dwords)
        } else {
          DWORD reg = token & 0x1F;
          DWORD dataType = (token >> 16) & 0xF;
          // An offset above 0xFFFF is refused because the element keeps it in 16 bits.
          if (reg >= kInputRegisters || TypeSize(dataType) == 0 || offset > 0xFFFF) return false;
          out->elements.push_back(
              {static_cast<uint8_t>(reg), static_cast<uint8_t>(dataType), static_cast<uint8_t>(stream),
               static_cast<uint16_t>(offset)});
          out->streamMask |= 1u << stream;
          offset += static_cast<uint32_t>(TypeSize(dataType));
        }
        break;
      case D3DVSD_TOKEN_CONSTMEM: {
        DWORD count = (token >> 25) & 0xF;
        DWORD address = token & 0x7F;
        // count groups of four dwords follow the token, and the last of them is at i + count * 4,
        // which must lie below maxTokens. Example: at i = 3 with count 2, tokens 4..11 are read,
        // so maxTokens must be at least 12.
        if (i + count * 4 >= maxTokens) return false;
        for (DWORD c = 0; c < count; ++c) {
          // Each group becomes five floats, register number first: address 10 with count 2 gives
          // groups for 10 and 11.
          out->constants.push_back(static_cast<float>(address + c));
          for (int k = 0; k < 4; ++k) out->constants.push_back(BitsFloat(tokens[i + 1 + c * 4 + k]));
        }
        // Moves i past the data words so the loop resumes at the next token.
        i += count * 4;
        break;
      }
      case D3DVSD_TOKEN_EXT:
        // If the skip passes maxTokens, the loop's own bound ends the read.
        i += (token >> 24) & 0x1F;  // extension data follows the token
        break;
      default:
        break;  // tessellator tokens: no vertex data
    }
  }
  return false;
}

}  // namespace d3d
