// The output side of the LZARI arithmetic coder, written once: collecting bits into bytes,
// settling bits with the pending opposite bits, narrowing the interval for a symbol and ending
// the code. The archive class's encoder steps and the archive writer's encoder both code through
// these on their own state, so the stream is written one way.
// Depends on: anim/lz_model.h.
#pragma once
#include <cstdint>

#include "anim/lz_model.h"

namespace lz {

// Collects a bit, most significant first, into buffer; mask is the bit it goes to (starting at
// 128). A completed byte goes to emit, and the collector starts again.
template <class Emit>
void CollectBit(int bit, uint32_t& buffer, uint32_t& mask, Emit&& emit) {
  if (bit) buffer |= mask;
  mask >>= 1;
  if (mask == 0) {
    emit(static_cast<uint8_t>(buffer));
    buffer = 0;
    mask = 128;
  }
}

// Puts a settled bit, then the opposite bit once for each pending shift.
template <class PutBit>
void OutputBit(int bit, int32_t& shifts, PutBit&& put) {
  put(bit);
  for (; shifts > 0; --shifts) put(!bit);
}

// Narrows [low, high) to the part [cumLow, cumHigh) of total (cumulative counts fall as symbols
// rise) and puts out the bits that are settled.
template <class PutBit>
void Narrow(uint32_t& low, uint32_t& high, int32_t& shifts, uint32_t cumHigh, uint32_t cumLow, uint32_t total,
            PutBit&& put) {
  const uint32_t range = high - low;
  high = low + range * cumHigh / total;
  low = low + range * cumLow / total;
  for (;;) {
    if (high <= kQ2) {
      OutputBit(0, shifts, put);
    } else if (low >= kQ2) {
      OutputBit(1, shifts, put);
      low -= kQ2;
      high -= kQ2;
    } else if (low >= kQ1 && high <= kQ3) {
      ++shifts;
      low -= kQ1;
      high -= kQ1;
    } else {
      break;
    }
    low += low;
    high += high;
  }
}

// Ends the code so that whatever bits a decoder reads after it decode the same, then pushes the
// last partial byte out with seven zero bits.
template <class PutBit>
void EndCode(uint32_t low, int32_t& shifts, PutBit&& put) {
  ++shifts;
  OutputBit(low >= kQ1 ? 1 : 0, shifts, put);
  for (int i = 0; i < 7; ++i) put(0);
}

}  // namespace lz
