// The adaptive LZARI model shared by the archive's decoder and the encoders (see lz_model.h).
#include "anim/lz_model.h"

#include <utility>

namespace lz {

void LzariModel::Start() {
  symCum[kCharCount] = 0;
  for (int sym = kCharCount; sym >= 1; --sym) {
    const int ch = sym - 1;
    charToSym[ch] = sym;
    symToChar[sym] = ch;
    symFreq[sym] = 1;
    symCum[sym - 1] = symCum[sym] + 1;
  }
  symFreq[0] = 0;
  positionCum[kWindowSize] = 0;
  for (int i = kWindowSize; i >= 1; --i) positionCum[i - 1] = positionCum[i] + 10000 / (i + 200);
}

void LzariModel::Update(int sym) {
  if (symCum[0] >= kMaxCum) {
    uint32_t c = 0;
    for (int i = kCharCount; i >= 1; --i) {
      symCum[i] = c;
      symFreq[i] = (symFreq[i] + 1) >> 1;
      c += symFreq[i];
    }
    symCum[0] = c;
  }
  // The first symbol of the run of equal frequencies that ends at sym. Symbols stay sorted by falling
  // frequency, so a binary search finds what a walk down to the sentinel symFreq[0] = 0 would.
  const uint32_t f = symFreq[sym];
  int i = 1, j = sym;
  while (i < j) {
    const int k = (i + j) / 2;
    if (symFreq[k] > f) i = k + 1;
    else j = k;
  }
  if (i < sym) {
    const int ch_i = symToChar[i];
    const int ch_sym = symToChar[sym];
    symToChar[i] = ch_sym;
    symToChar[sym] = ch_i;
    charToSym[ch_i] = sym;
    charToSym[ch_sym] = i;
  }
  ++symFreq[i];
  // Every cumulative count below the symbol grows by one (an ascending loop the compiler vectorises).
  for (int k = 0; k < i; ++k) ++symCum[k];
}

}  // namespace lz
