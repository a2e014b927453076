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
  // symCum[i] = sum of symFreq[i+1 .. 314]; the entries past 314 stay 0 (the symbol search reads
  // whole blocks of 16).
  uint32_t symCum[kCharCount + 7];
  uint32_t positionCum[kWindowSize + 1];  // fixed cumulative distribution of positions
  // The first symbol of the run of symbols with each frequency; valid for the frequencies that some
  // symbol has (a frequency stays below kMaxCum: the total is halved before it reaches it).
  uint16_t runStart[kMaxCum + 1];

  // Initial model: character code ch is symbol ch + 1, every symbol with frequency 1.
  void Start();

  // Adapts the model after sym was coded: halves the frequencies when their total is too large,
  // moves sym ahead of the symbols of equal frequency and counts it.
  void Update(int sym) {
    if (symCum[0] >= kMaxCum) Halve();
    // The first symbol of the run of equal frequencies that holds sym (what a walk down to the
    // sentinel symFreq[0] = 0 would find), kept per frequency.
    const uint32_t f = symFreq[sym];
    const int i = runStart[f];
    if (i < sym) {
      const int ch_i = symToChar[i];
      const int ch_sym = symToChar[sym];
      symToChar[i] = ch_sym;
      symToChar[sym] = ch_i;
      charToSym[ch_i] = sym;
      charToSym[ch_sym] = i;
    }
    ++symFreq[i];
    // Symbol i now ends the run of f + 1 (or begins it) and the run of f, if any is left, begins after it.
    if (symFreq[i - 1] != f + 1) runStart[f + 1] = static_cast<uint16_t>(i);
    runStart[f] = static_cast<uint16_t>(i + 1);
    // Every cumulative count below the symbol grows by one (an ascending loop the compiler vectorises).
    for (int k = 0; k < i; ++k) ++symCum[k];
  }

  // The symbol (1-314) whose cumulative interval holds x: one past the last symbol whose
  // cumulative count is above x. The counts fall with the symbol, so counting the entries above x
  // among every 16th one finds the block of 16 that holds the symbol, and counting inside that
  // block finds the symbol: two rounds of independent comparisons, where a binary search makes
  // nine dependent ones.
  int SearchSym(uint32_t x) const {
    int blocks = 0;
    for (int j = 1; j <= 19; ++j) blocks += symCum[16 * j] > x;  // 16 * 19 = 304 < 314
    const uint32_t* block = symCum + 16 * blocks + 1;
    int inside = 0;
    for (int k = 0; k < 16; ++k) inside += block[k] > x;  // at most symCum[320], a zero entry
    return 16 * blocks + inside + 1;
  }

  // Halves every frequency (rounding up; the order stays sorted) and recounts the cumulative table
  // and the runs.
  void Halve();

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
