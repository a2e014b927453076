// Constants of the two LZ77 coders of the packed archive (4096-byte ring window filled with spaces)
// and the adaptive model of the LZARI arithmetic coder, shared by the archive's decoder and the
// encoders that build archives. Depends on nothing but the standard library.
#pragma once
#include <cstdint>

namespace lz {

constexpr int kWindowSize = 4096;           // ring buffer size; positions are taken modulo it
constexpr int kWindowMask = kWindowSize - 1;
constexpr int kLzssMaxMatch = 18;           // longest LZSS match
constexpr int kLzariMaxMatch = 60;          // longest LZARI match
constexpr int kThreshold = 2;               // a match codes at least kThreshold + 1 bytes
constexpr int kCharCount = 256 - kThreshold + kLzariMaxMatch;  // 314 LZARI character codes
constexpr uint8_t kWindowFill = 0x20;       // the window starts out filled with spaces

// LZARI coder precision and its quarters of the coding range.
constexpr uint32_t kQ1 = 1u << 15;
constexpr uint32_t kQ2 = 2 * kQ1;
constexpr uint32_t kQ3 = 3 * kQ1;
constexpr uint32_t kQ4 = 4 * kQ1;
constexpr uint32_t kMaxCum = kQ1 - 1;       // symbol frequencies are halved when the total reaches it

// The LZARI model: an adaptive frequency table over 314 symbols kept sorted by falling frequency
// (symbol 1 the most frequent, symFreq[0] = 0 a sentinel), and a fixed distribution of match
// positions that favours near positions.
struct LzariModel {
  int32_t charToSym[kCharCount];          // symbol of each character code 0-313
  int32_t symToChar[kCharCount + 1];      // character code of each symbol 1-314
  uint32_t symFreq[kCharCount + 1];       // frequency of each symbol
  uint32_t symCum[kCharCount + 1];        // symCum[i] = sum of symFreq[i+1 .. 314]
  uint32_t positionCum[kWindowSize + 1];  // fixed cumulative distribution of positions

  // Initial model: character code ch is symbol ch + 1, every symbol with frequency 1.
  void Start();

  // Adapts the model after sym was coded: halves the frequencies when their total is too large,
  // moves sym ahead of the symbols of equal frequency and counts it.
  void Update(int sym);

  // The symbol (1-314) whose cumulative interval holds x.
  int SearchSym(uint32_t x) const {
    int i = 1, j = kCharCount;
    while (i < j) {
      const int k = (i + j) / 2;
      if (symCum[k] > x) i = k + 1;
      else j = k;
    }
    return i;
  }

  // The match position (0-4095) whose cumulative interval holds x.
  int SearchPos(uint32_t x) const {
    int i = 1, j = kWindowSize;
    while (i < j) {
      const int k = (i + j) / 2;
      if (positionCum[k] > x) i = k + 1;
      else j = k;
    }
    return i - 1;
  }
};

}  // namespace lz
