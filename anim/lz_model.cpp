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
  // The sentinel symFreq[0] = 0 ends the walk over the run of equal frequencies.
  int i = sym;
  while (symFreq[i] == symFreq[i - 1]) --i;
  if (i < sym) {
    const int ch_i = symToChar[i];
    const int ch_sym = symToChar[sym];
    symToChar[i] = ch_sym;
    symToChar[sym] = ch_i;
    charToSym[ch_i] = sym;
    charToSym[ch_sym] = i;
  }
  ++symFreq[i];
  for (int j = i - 1; j >= 0; --j) ++symCum[j];
}

}  // namespace lz
