// LZSS and LZARI encoders (see lz_encode.h). Both parse the input with one match finder: the input
// is placed after the space-filled part of the window, hash chains of 3-byte prefixes find the
// longest earlier match within the window's reach, and a match is postponed by one byte when the
// next position has a longer one.
#include "anim/lz_encode.h"

#include <algorithm>

#include "anim/lz_model.h"

namespace lz {
namespace {

struct Match {
  int length = 0;
  size_t source = 0;  // index in the extended text (spaces + input)
};

// Longest-match search over the space-filled window followed by the input. An index of the
// extended text is also its position in the decoder's ring buffer (modulo 4096).
class MatchFinder {
 public:
  MatchFinder(std::span<const uint8_t> input, int maxMatch)
      : maxMatch_(maxMatch), start_(static_cast<size_t>(kWindowSize - maxMatch)), reach_(start_),
        head_(kHashSize, kNone), prev_(kChainSize, kNone) {
    text_.assign(start_, kWindowFill);
    text_.insert(text_.end(), input.begin(), input.end());
    for (size_t p = 0; p < start_; ++p) Insert(p);
  }

  size_t Start() const { return start_; }
  size_t End() const { return text_.size(); }
  uint8_t At(size_t p) const { return text_[p]; }

  // Makes position p findable by later searches.
  void Insert(size_t p) {
    if (p + 3 > text_.size()) return;
    const uint32_t h = Hash(p);
    prev_[p & (kChainSize - 1)] = head_[h];
    head_[h] = p;
  }

  // The longest match for position p among the inserted positions at most reach_ bytes back
  // (a longer distance could be overwritten by the copy itself in the decoder's ring).
  Match Find(size_t p) const {
    Match best;
    const int limit = static_cast<int>(std::min<size_t>(maxMatch_, text_.size() - p));
    if (limit < kThreshold + 1) return best;
    size_t candidate = head_[Hash(p)];
    for (int depth = 0; candidate != kNone && depth < kMaxChain; ++depth) {
      if (p - candidate > reach_) break;
      if (text_[candidate + best.length] == text_[p + best.length]) {
        int n = 0;
        while (n < limit && text_[candidate + n] == text_[p + n]) ++n;
        if (n > best.length) {
          best = {n, candidate};
          if (n == limit) break;
        }
      }
      const size_t next = prev_[candidate & (kChainSize - 1)];
      if (next == kNone || next >= candidate) break;
      candidate = next;
    }
    if (best.length < kThreshold + 1) best.length = 0;
    return best;
  }

 private:
  static constexpr size_t kNone = ~size_t{0};
  static constexpr size_t kHashSize = 1 << 15;
  static constexpr size_t kChainSize = 2 * kWindowSize;  // longer than the reach: chains stay intact
  static constexpr int kMaxChain = 256;

  uint32_t Hash(size_t p) const {
    return ((uint32_t(text_[p]) << 10) ^ (uint32_t(text_[p + 1]) << 5) ^ text_[p + 2]) & (kHashSize - 1);
  }

  int maxMatch_;
  size_t start_;
  size_t reach_;
  std::vector<uint8_t> text_;
  std::vector<size_t> head_;
  std::vector<size_t> prev_;
};

// Parses the input into literals and matches, calling literal(byte) and match(length, source).
template <class Literal, class MatchSink>
void Parse(MatchFinder& finder, Literal literal, MatchSink match) {
  size_t p = finder.Start();
  Match current = finder.Find(p);
  while (p < finder.End()) {
    finder.Insert(p);
    Match next = p + 1 < finder.End() ? finder.Find(p + 1) : Match{};
    if (current.length == 0 || next.length > current.length) {
      literal(finder.At(p));
      ++p;
      current = next;
      continue;
    }
    match(current.length, current.source);
    for (size_t k = 1; k < static_cast<size_t>(current.length); ++k) finder.Insert(p + k);
    p += static_cast<size_t>(current.length);
    current = p < finder.End() ? finder.Find(p) : Match{};
  }
}

// Bit output and interval narrowing of the LZARI arithmetic coder, with its adaptive model.
class ArithmeticEncoder {
 public:
  explicit ArithmeticEncoder(std::vector<uint8_t>& out) : out_(out) { model_.Start(); }

  // Codes a character code: 0-255 a literal, 256-313 a match length.
  void EncodeChar(int ch) {
    const int sym = model_.charToSym[ch];
    Narrow(model_.symCum[sym - 1], model_.symCum[sym], model_.symCum[0]);
    model_.Update(sym);
  }

  // Codes a match position (0-4095) with the fixed position model.
  void EncodePosition(int position) {
    Narrow(model_.positionCum[position], model_.positionCum[position + 1], model_.positionCum[0]);
  }

  // Ends the code so that whatever bits the decoder reads after it decode the same.
  void End() {
    ++shifts_;
    Output(low_ >= kQ1 ? 1 : 0);
    for (int i = 0; i < 7; ++i) PutBit(0);
  }

 private:
  void PutBit(int bit) {
    if (bit) buffer_ |= mask_;
    mask_ >>= 1;
    if (mask_ == 0) {
      out_.push_back(static_cast<uint8_t>(buffer_));
      buffer_ = 0;
      mask_ = 128;
    }
  }

  void Output(int bit) {
    PutBit(bit);
    for (; shifts_ > 0; --shifts_) PutBit(!bit);
  }

  // Narrows the interval to [cumLow, cumHigh) of total and shifts out the settled bits.
  void Narrow(uint32_t cumHigh, uint32_t cumLow, uint32_t total) {
    const uint32_t range = high_ - low_;
    high_ = low_ + range * cumHigh / total;
    low_ = low_ + range * cumLow / total;
    for (;;) {
      if (high_ <= kQ2) {
        Output(0);
      } else if (low_ >= kQ2) {
        Output(1);
        low_ -= kQ2;
        high_ -= kQ2;
      } else if (low_ >= kQ1 && high_ <= kQ3) {
        ++shifts_;
        low_ -= kQ1;
        high_ -= kQ1;
      } else {
        break;
      }
      low_ += low_;
      high_ += high_;
    }
  }

  std::vector<uint8_t>& out_;
  LzariModel model_{};
  uint32_t low_ = 0, high_ = kQ4;
  int shifts_ = 0;
  uint32_t buffer_ = 0, mask_ = 128;
};

}  // namespace

std::vector<uint8_t> EncodeLzss(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size() + bytes.size() / 8 + 16);
  MatchFinder finder(bytes, kLzssMaxMatch);
  size_t flagAt = 0;
  int items = 8;  // items under the current flag byte
  auto nextItem = [&](bool isLiteral) {
    if (items == 8) {
      flagAt = out.size();
      out.push_back(0);
      items = 0;
    }
    if (isLiteral) out[flagAt] |= static_cast<uint8_t>(1u << items);
    ++items;
  };
  Parse(
      finder,
      [&](uint8_t c) {
        nextItem(true);
        out.push_back(c);
      },
      [&](int length, size_t source) {
        nextItem(false);
        const unsigned position = static_cast<unsigned>(source) & kWindowMask;
        out.push_back(static_cast<uint8_t>(position & 0xFF));
        out.push_back(static_cast<uint8_t>(((position >> 4) & 0xF0) | (length - kThreshold - 1)));
      });
  return out;
}

std::vector<uint8_t> EncodeLzari(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(size >> shift));
  if (bytes.empty()) return out;
  ArithmeticEncoder coder(out);
  MatchFinder finder(bytes, kLzariMaxMatch);
  size_t p = finder.Start();
  Parse(
      finder,
      [&](uint8_t c) {
        coder.EncodeChar(c);
        ++p;
      },
      [&](int length, size_t source) {
        coder.EncodeChar(255 - kThreshold + length);
        coder.EncodePosition(static_cast<int>((p - source - 1) & kWindowMask));
        p += static_cast<size_t>(length);
      });
  coder.End();
  return out;
}

}  // namespace lz
