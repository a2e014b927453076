// Encoders for the two compressed entry formats of the packed archive: LZSS (flag bytes, matches
// of 3 to 18 bytes coded in two bytes) and LZARI (arithmetic-coded literals, match lengths of 3 to
// 60 and positions, after a 4-byte big-endian decoded length). Both write exactly the streams of the
// classic encoders of these formats (greedy longest matches found in a binary tree over the
// 4096-byte window, which starts out filled with spaces as the decoders expect).
// Depends on: anim/lz_model.h.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace lz {

// The LZSS stream of bytes: no header and no end marker; unused flag bits of the last flag byte are 0.
std::vector<uint8_t> EncodeLzss(std::span<const uint8_t> bytes);

// The LZARI stream of bytes: the length as 4 bytes, most significant first, then the code.
// Empty input gives the 4 zero bytes alone.
std::vector<uint8_t> EncodeLzari(std::span<const uint8_t> bytes);

}  // namespace lz
