// The adaptive LZARI model shared by the archive's decoder and the encoders (see lz_model.h).
#include "anim/lz_model.h"

namespace lz {

void LzariModel::Start() {
  for (int i = kCharCount; i < kCharCount + 7; ++i) symCum[i] = 0;
  for (int sym = kCharCount; sym >= 1; --sym) {
    const int ch = sym - 1;
    charToSym[ch] = sym;
    symToChar[sym] = ch;
    symFreq[sym] = 1;
    symCum[sym - 1] = symCum[sym] + 1;
  }
  symFreq[0] = 0;
  runStart[1] = 1;
  positionCum[kWindowSize] = 0;
  for (int i = kWindowSize; i >= 1; --i) positionCum[i - 1] = positionCum[i] + 10000 / (i + 200);
}

void LzariModel::Halve() {
  uint32_t c = 0;
  for (int i = kCharCount; i >= 1; --i) {
    symCum[i] = c;
    symFreq[i] = (symFreq[i] + 1) >> 1;
    c += symFreq[i];
  }
  symCum[0] = c;
  for (int i = kCharCount; i >= 1; --i) runStart[symFreq[i]] = static_cast<uint16_t>(i);
}

}  // namespace lz
