// Baseline LZ decoders for the archive benchmarks (see lz_baselines.h). The classic loops keep the
// shape of the decoders these formats were published with; the limit LZSS decoder and the plain
// LZARI decoder are the shortest loops that decode a valid stream.
#include "lz_baselines.h"

#include <cstring>
#include <memory>

namespace lzbase {
namespace {

constexpr int N = 4096;
constexpr int kLzssF = 18;
constexpr int kLzariF = 60;
constexpr int kThreshold = 2;
constexpr int kChars = 256 - kThreshold + kLzariF;  // 314
constexpr uint32_t Q1 = 1u << 15, Q2 = 2 * Q1, Q3 = 3 * Q1, Q4 = 4 * Q1;
constexpr uint32_t kMaxCum = Q1 - 1;

// Byte input and output of the classic loops: one call per byte, -1 past the end of the input,
// output dropped past the end of the buffer.
struct ByteIo {
  const uint8_t* in;
  size_t inSize, inPos = 0;
  uint8_t* out;
  size_t outSize, outPos = 0;
  int Get() { return inPos < inSize ? in[inPos++] : -1; }
  void Put(int c) {
    if (outPos < outSize) out[outPos++] = static_cast<uint8_t>(c);
  }
};

// The classic LZARI decoder: model, bit input and arithmetic decoding as separate steps over the
// decoder's state.
class ClassicLzariDecoder {
 public:
  explicit ClassicLzariDecoder(ByteIo& io) : io_(io) {}

  void Decode() {
    uint32_t textSize = 0;
    for (int i = 0; i < 4; ++i) textSize = textSize << 8 | static_cast<uint8_t>(io_.Get());
    if (textSize == 0) return;
    StartDecode();
    StartModel();
    for (int i = 0; i < N - kLzariF; ++i) text_[i] = ' ';
    int r = N - kLzariF;
    for (uint32_t count = 0; count < textSize && io_.outPos < io_.outSize;) {
      const int c = DecodeChar();
      if (c < 256) {
        io_.Put(c);
        text_[r++] = static_cast<uint8_t>(c);
        r &= N - 1;
        ++count;
      } else {
        const int i = (r - DecodePosition() - 1) & (N - 1);
        const int j = c - 255 + kThreshold;
        for (int k = 0; k < j; ++k) {
          const uint8_t c2 = text_[(i + k) & (N - 1)];
          io_.Put(c2);
          text_[r++] = c2;
          r &= N - 1;
          ++count;
        }
      }
    }
  }

 private:
  int GetBit() {
    if ((mask_ >>= 1) == 0) {
      buffer_ = static_cast<uint32_t>(io_.Get());
      mask_ = 128;
    }
    return (buffer_ & mask_) != 0;
  }

  void StartModel() {
    symCum_[kChars] = 0;
    for (int sym = kChars; sym >= 1; --sym) {
      const int ch = sym - 1;
      charToSym_[ch] = sym;
      symToChar_[sym] = ch;
      symFreq_[sym] = 1;
      symCum_[sym - 1] = symCum_[sym] + 1;
    }
    symFreq_[0] = 0;
    positionCum_[N] = 0;
    for (int i = N; i >= 1; --i) positionCum_[i - 1] = positionCum_[i] + 10000 / (i + 200);
  }

  void UpdateModel(int sym) {
    if (symCum_[0] >= kMaxCum) {
      uint32_t c = 0;
      for (int i = kChars; i > 0; --i) {
        symCum_[i] = c;
        c += (symFreq_[i] = (symFreq_[i] + 1) >> 1);
      }
      symCum_[0] = c;
    }
    int i = sym;
    while (symFreq_[i] == symFreq_[i - 1]) --i;
    if (i < sym) {
      const int chI = symToChar_[i], chSym = symToChar_[sym];
      symToChar_[i] = chSym;
      symToChar_[sym] = chI;
      charToSym_[chI] = sym;
      charToSym_[chSym] = i;
    }
    ++symFreq_[i];
    while (--i >= 0) ++symCum_[i];
  }

  int BinarySearchSym(uint32_t x) {
    int i = 1, j = kChars;
    while (i < j) {
      const int k = (i + j) / 2;
      if (symCum_[k] > x) i = k + 1;
      else j = k;
    }
    return i;
  }

  int BinarySearchPos(uint32_t x) {
    int i = 1, j = N;
    while (i < j) {
      const int k = (i + j) / 2;
      if (positionCum_[k] > x) i = k + 1;
      else j = k;
    }
    return i - 1;
  }

  void StartDecode() {
    for (int i = 0; i < 17; ++i) value_ = 2 * value_ + GetBit();
  }

  void Renormalise() {
    for (;;) {
      if (low_ >= Q2) {
        value_ -= Q2, low_ -= Q2, high_ -= Q2;
      } else if (low_ >= Q1 && high_ <= Q3) {
        value_ -= Q1, low_ -= Q1, high_ -= Q1;
      } else if (high_ > Q2) {
        break;
      }
      low_ += low_;
      high_ += high_;
      value_ = 2 * value_ + GetBit();
    }
  }

  int DecodeChar() {
    const uint32_t range = high_ - low_;
    const int sym = BinarySearchSym(((value_ - low_ + 1) * symCum_[0] - 1) / range);
    high_ = low_ + range * symCum_[sym - 1] / symCum_[0];
    low_ += range * symCum_[sym] / symCum_[0];
    Renormalise();
    const int ch = symToChar_[sym];
    UpdateModel(sym);
    return ch;
  }

  int DecodePosition() {
    const uint32_t range = high_ - low_;
    const int position = BinarySearchPos(((value_ - low_ + 1) * positionCum_[0] - 1) / range);
    high_ = low_ + range * positionCum_[position] / positionCum_[0];
    low_ += range * positionCum_[position + 1] / positionCum_[0];
    Renormalise();
    return position;
  }

  ByteIo& io_;
  uint32_t low_ = 0, high_ = Q4, value_ = 0;
  uint32_t buffer_ = 0, mask_ = 0;
  int charToSym_[kChars];
  int symToChar_[kChars + 1];
  uint32_t symFreq_[kChars + 1];
  uint32_t symCum_[kChars + 1];
  uint32_t positionCum_[N + 1];
  uint8_t text_[N];
};

}  // namespace

size_t ClassicLzss(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  ByteIo io{in, inSize, 0, out, outSize};
  uint8_t text[N];
  for (int i = 0; i < N - kLzssF; ++i) text[i] = ' ';
  int r = N - kLzssF;
  unsigned flags = 0;
  for (;;) {
    int c;
    if (((flags >>= 1) & 256) == 0) {
      if ((c = io.Get()) == -1) break;
      flags = static_cast<unsigned>(c) | 0xFF00;
    }
    if (flags & 1) {
      if ((c = io.Get()) == -1) break;
      io.Put(c);
      text[r++] = static_cast<uint8_t>(c);
      r &= N - 1;
    } else {
      int i, j;
      if ((i = io.Get()) == -1) break;
      if ((j = io.Get()) == -1) break;
      i |= (j & 0xF0) << 4;
      j = (j & 0x0F) + kThreshold;
      for (int k = 0; k <= j; ++k) {
        c = text[(i + k) & (N - 1)];
        io.Put(c);
        text[r++] = static_cast<uint8_t>(c);
        r &= N - 1;
      }
    }
  }
  return io.outPos;
}

size_t LimitLzss(const uint8_t* in, size_t inSize, uint8_t* out) {
  const uint8_t* const end = in + inSize;
  uint8_t* o = out;
  unsigned flags = 0;
  while (in < end) {
    if (((flags >>= 1) & 256) == 0) {
      flags = *in++ | 0xFF00u;
      if (in == end) break;
      if (flags == 0xFFFFu && end - in >= 8) {  // eight literals in one copy
        std::memcpy(o, in, 8);
        o += 8;
        in += 8;
        flags = 0;
        continue;
      }
    }
    if (flags & 1) {
      *o++ = *in++;
      continue;
    }
    if (end - in < 2) break;
    const size_t i = in[0] | (in[1] & 0xF0u) << 4, n = (in[1] & 0x0Fu) + kThreshold + 1;
    in += 2;
    // Output byte k sits at window position (N - F + k) mod N: the distance back to position i.
    const size_t d = ((N - kLzssF + static_cast<size_t>(o - out) - i - 1) & (N - 1)) + 1;
    const uint8_t* from = o - d;
    if (d >= kLzssF) {
      std::memcpy(o, from, kLzssF);  // the bytes past n are overwritten by what follows
    } else {
      for (size_t k = 0; k < n; ++k) o[k] = from[k];
    }
    o += n;
  }
  return static_cast<size_t>(o - out);
}

size_t ClassicLzari(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
  ByteIo io{in, inSize, 0, out, outSize};
  auto decoder = std::make_unique<ClassicLzariDecoder>(io);
  decoder->Decode();
  return io.outPos;
}

size_t PlainLzari(const uint8_t* in, size_t inSize, uint8_t* out) {
  if (inSize < 4) return 0;
  const uint32_t textSize = uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3];
  size_t pos = 4;
  uint32_t bitBuffer = 0, bitMask = 0;
  auto getBit = [&]() -> uint32_t {
    if ((bitMask >>= 1) == 0) {
      bitBuffer = pos < inSize ? in[pos] : 0;
      ++pos;
      bitMask = 128;
    }
    return (bitBuffer & bitMask) != 0;
  };
  int symToChar[kChars + 1];
  uint32_t symFreq[kChars + 1], symCum[kChars + 1], positionCum[N + 1];
  symCum[kChars] = 0;
  for (int sym = kChars; sym >= 1; --sym) {
    symToChar[sym] = sym - 1;
    symFreq[sym] = 1;
    symCum[sym - 1] = symCum[sym] + 1;
  }
  symFreq[0] = 0;
  positionCum[N] = 0;
  for (int i = N; i >= 1; --i) positionCum[i - 1] = positionCum[i] + 10000 / (i + 200);
  uint32_t low = 0, high = Q4, value = 0;
  for (int i = 0; i < 17; ++i) value = 2 * value + getBit();
  auto renormalise = [&] {
    for (;;) {
      if (low >= Q2) {
        value -= Q2, low -= Q2, high -= Q2;
      } else if (low >= Q1 && high <= Q3) {
        value -= Q1, low -= Q1, high -= Q1;
      } else if (high > Q2) {
        break;
      }
      low += low;
      high += high;
      value = 2 * value + getBit();
    }
  };
  uint8_t text[N];
  std::memset(text, ' ', N - kLzariF);
  unsigned r = N - kLzariF;
  uint8_t* o = out;
  uint8_t* const stop = out + textSize;
  while (o < stop) {
    uint32_t range = high - low;
    const uint32_t x = ((value - low + 1) * symCum[0] - 1) / range;
    int i = 1, j = kChars;
    while (i < j) {
      const int k = (i + j) / 2;
      if (symCum[k] > x) i = k + 1;
      else j = k;
    }
    const int sym = i;
    high = low + range * symCum[sym - 1] / symCum[0];
    low += range * symCum[sym] / symCum[0];
    renormalise();
    const int c = symToChar[sym];
    if (symCum[0] >= kMaxCum) {
      uint32_t total = 0;
      for (int s = kChars; s > 0; --s) {
        symCum[s] = total;
        total += (symFreq[s] = (symFreq[s] + 1) >> 1);
      }
      symCum[0] = total;
    }
    int s = sym;
    while (symFreq[s] == symFreq[s - 1]) --s;
    if (s < sym) {
      const int chS = symToChar[s];
      symToChar[s] = c;
      symToChar[sym] = chS;
    }
    ++symFreq[s];
    while (--s >= 0) ++symCum[s];
    if (c < 256) {
      *o++ = text[r] = static_cast<uint8_t>(c);
      r = (r + 1) & (N - 1);
      continue;
    }
    range = high - low;
    const uint32_t y = ((value - low + 1) * positionCum[0] - 1) / range;
    i = 1, j = N;
    while (i < j) {
      const int k = (i + j) / 2;
      if (positionCum[k] > y) i = k + 1;
      else j = k;
    }
    const int p = i - 1;
    high = low + range * positionCum[p] / positionCum[0];
    low += range * positionCum[p + 1] / positionCum[0];
    renormalise();
    const unsigned from = (r - static_cast<unsigned>(p) - 1) & (N - 1);
    for (int k = 0, n = c - 255 + kThreshold; k < n; ++k) {
      *o++ = text[r] = text[(from + static_cast<unsigned>(k)) & (N - 1)];
      r = (r + 1) & (N - 1);
    }
  }
  return static_cast<size_t>(o - out);
}

}  // namespace lzbase
