// LZSS and LZARI encoders (see lz_encode.h). Both parse the input greedily with one match finder, a
// binary tree of the window's strings, and so write the same streams as the classic encoders of
// these formats: the same matches, positions and bits.
#include "anim/lz_encode.h"

#include <algorithm>

#include "anim/lz_model.h"
#include "anim/lzari_coder.h"

namespace lz {
namespace {

constexpr int kNil = kWindowSize;  // "no node" in the match tree

// Longest-match search over the 4096-byte ring: a binary search tree of the strings that start at
// every window position (one tree per first byte), kept as the window slides. A position enters the
// tree when it becomes the current one and leaves it when the window overwrites it; a new position
// replaces an older one with an equal string of maxMatch bytes. The ring holds maxMatch - 1 more
// bytes, copies of its start, so a string may run over its end.
class TreeMatchFinder {
 public:
  // preferNearest: among matches of equal length (of at least 3 bytes) keep the nearest one, as
  // LZARI's position model favours; otherwise keep the first one the tree search meets, as LZSS does.
  TreeMatchFinder(int maxMatch, bool preferNearest)
      : maxMatch_(maxMatch), preferNearest_(preferNearest),
        text_(static_cast<size_t>(kWindowSize + maxMatch - 1), 0),
        left_(kWindowSize + 257, kNil), right_(kWindowSize + 257, kNil), parent_(kWindowSize + 257, kNil) {}

  uint8_t& Text(int i) { return text_[static_cast<size_t>(i)]; }

  // Inserts the string at window position r and finds the longest match for it among the strings
  // in the tree: sets length (0 when none) and position (absolute window position).
  void Insert(int r) {
    const uint8_t* key = &text_[static_cast<size_t>(r)];
    int p = kWindowSize + 1 + key[0];
    int cmp = 1;
    right_[r] = left_[r] = kNil;
    length = 0;
    for (;;) {
      std::vector<int>& side = cmp >= 0 ? right_ : left_;
      if (side[p] == kNil) {
        side[p] = r;
        parent_[r] = p;
        return;
      }
      p = side[p];
      int i = 1;
      for (; i < maxMatch_; ++i)
        if ((cmp = key[i] - text_[static_cast<size_t>(p + i)]) != 0) break;
      if (Better(i, r, p)) {
        position = p;
        if ((length = i) >= maxMatch_) break;
      }
    }
    // An equal string of full length: r takes the place of p in the tree.
    parent_[r] = parent_[p];
    left_[r] = left_[p];
    right_[r] = right_[p];
    parent_[left_[p]] = r;
    parent_[right_[p]] = r;
    Child(parent_[p], p) = r;
    parent_[p] = kNil;
  }

  // Removes the string at window position p from the tree (nothing when it is not in it).
  void Delete(int p) {
    if (parent_[p] == kNil) return;
    int q;
    if (right_[p] == kNil) {
      q = left_[p];
    } else if (left_[p] == kNil) {
      q = right_[p];
    } else {
      q = left_[p];
      if (right_[q] != kNil) {
        do q = right_[q];
        while (right_[q] != kNil);
        right_[parent_[q]] = left_[q];
        parent_[left_[q]] = parent_[q];
        left_[q] = left_[p];
        parent_[left_[p]] = q;
      }
      right_[q] = right_[p];
      parent_[right_[p]] = q;
    }
    parent_[q] = parent_[p];
    Child(parent_[p], p) = q;
    parent_[p] = kNil;
  }

  int length = 0;    // of the match found by the last Insert
  int position = 0;  // its absolute window position

 private:
  // Whether a match of i bytes at p improves on the one found so far for the string at r.
  bool Better(int i, int r, int p) const {
    if (!preferNearest_) return i > length;
    if (i <= kThreshold) return false;
    if (i > length) return true;
    return i == length && ((r - p) & kWindowMask) < ((r - position) & kWindowMask);
  }

  // The link of node parent that points at child.
  int& Child(int parent, int child) { return right_[parent] == child ? right_[parent] : left_[parent]; }

  int maxMatch_;
  bool preferNearest_;
  std::vector<uint8_t> text_;
  std::vector<int> left_, right_, parent_;  // indices past the window are the roots, one per first byte
};

// Greedy parse with the tree finder, as the classic encoders do it: the input is read into the
// ring after its space-filled part, the longest match at the current position is taken when it
// has at least 3 bytes, else one literal. Calls literal(byte) and match(length, position, r) with
// the match's absolute window position and the current position r.
template <class Literal, class MatchSink>
void Parse(std::span<const uint8_t> input, int maxMatch, bool preferNearest, Literal literal, MatchSink match) {
  TreeMatchFinder tree(maxMatch, preferNearest);
  size_t next = 0;
  int s = 0, r = kWindowSize - maxMatch;
  for (int i = s; i < r; ++i) tree.Text(i) = kWindowFill;
  int len = 0;
  for (; len < maxMatch && next < input.size(); ++len) tree.Text(r + len) = input[next++];
  if (len == 0) return;
  for (int i = 1; i <= maxMatch; ++i) tree.Insert(r - i);
  tree.Insert(r);
  do {
    int length = tree.length < len ? tree.length : len;
    if (length <= kThreshold) {
      length = 1;
      literal(tree.Text(r));
    } else {
      match(length, tree.position, r);
    }
    int i = 0;
    for (; i < length && next < input.size(); ++i) {
      const uint8_t c = input[next++];
      tree.Delete(s);
      tree.Text(s) = c;
      if (s < maxMatch - 1) tree.Text(s + kWindowSize) = c;
      s = (s + 1) & kWindowMask;
      r = (r + 1) & kWindowMask;
      tree.Insert(r);
    }
    for (; i < length; ++i) {  // the input has ended: the lookahead shrinks
      tree.Delete(s);
      s = (s + 1) & kWindowMask;
      r = (r + 1) & kWindowMask;
      if (--len) tree.Insert(r);
    }
  } while (len > 0);
}

// The LZARI arithmetic coder with its adaptive model, writing into out.
class ArithmeticEncoder {
 public:
  explicit ArithmeticEncoder(std::vector<uint8_t>& out) : out_(out) { model_.Start(); }

  // Codes a character code: 0-255 a literal, 256-313 a match length.
  void EncodeChar(int ch) {
    const int sym = model_.charToSym[ch];
    Narrow(low_, high_, shifts_, model_.symCum[sym - 1], model_.symCum[sym], model_.symCum[0],
           [this](int bit) { PutBit(bit); });
    model_.Update(sym);
  }

  // Codes a match position (0-4095) with the fixed position model.
  void EncodePosition(int position) {
    Narrow(low_, high_, shifts_, model_.positionCum[position], model_.positionCum[position + 1],
           model_.positionCum[0], [this](int bit) { PutBit(bit); });
  }

  // Ends the code so that whatever bits the decoder reads after it decode the same.
  void End() { EndCode(low_, shifts_, [this](int bit) { PutBit(bit); }); }

 private:
  void PutBit(int bit) {
    CollectBit(bit, buffer_, mask_, [this](uint8_t byte) { out_.push_back(byte); });
  }

  std::vector<uint8_t>& out_;
  LzariModel model_{};
  uint32_t low_ = 0, high_ = kQ4;
  int32_t shifts_ = 0;
  uint32_t buffer_ = 0, mask_ = 128;
};

}  // namespace

std::vector<uint8_t> EncodeLzss(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  out.reserve(bytes.size() + bytes.size() / 8 + 16);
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
      bytes, kLzssMaxMatch, false,
      [&](uint8_t c) {
        nextItem(true);
        out.push_back(c);
      },
      [&](int length, int position, int) {
        nextItem(false);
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
  Parse(
      bytes, kLzariMaxMatch, true, [&](uint8_t c) { coder.EncodeChar(c); },
      [&](int length, int position, int r) {
        coder.EncodeChar(255 - kThreshold + length);
        coder.EncodePosition(((r - position) & kWindowMask) - 1);  // counted back from the byte before r
      });
  coder.End();
  return out;
}

}  // namespace lz
