// The archive's decoders: LZSS (flag bits, two-byte matches of 3 to 18 bytes) and LZARI (adaptive
// arithmetic coding of literals and match lengths, fixed distribution of match positions), and the
// bit-output steps of the LZARI encoder. The stored bytes of an entry are read in one read and
// decoded from memory; the decoding loops keep their state in locals and check bounds per flag
// group or per symbol, not per byte. Damaged streams decode safely: output stops at the caller's
// limit, every window access is masked to the 4096-byte ring or lies inside the output written.
#include "anim/filesystem.h"
#include "anim/filesystem_memory.h"
#include "anim/lzari_coder.h"

#include <bit>
#include <cstring>
#include <vector>

namespace {

constexpr int kLzssStart = lz::kWindowSize - lz::kLzssMaxMatch;    // 4078
constexpr int kLzariStart = lz::kWindowSize - lz::kLzariMaxMatch;  // 4036
constexpr int kCodeBits = 17;                                      // bits of the code value
// A correctly ended LZARI stream asks for at most a few bytes past its end while it fills its code
// value; a damaged one that keeps asking is stopped here instead of decoding noise up to the limit.
constexpr int kMaxReadsPastEnd = 8;

// Reads up to length stored bytes of an entry from file into a buffer that is not zero-filled
// first; got is the number read.
std::unique_ptr<uint8_t[]> ReadStored(FILE* file, int32_t length, int32_t& got) {
  if (!file || length <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> bytes = archive_memory::NewBuffer(static_cast<size_t>(length));
  if (bytes) got = static_cast<int32_t>(std::fread(bytes.get(), 1, static_cast<size_t>(length), file));
  return bytes;
}

}  // namespace

// --- byte input and output -----------------------------------------------------------------------

int CFileSystem::putc_buffer(int c) {
  if (output && outputCount < outputLimit) output[outputCount++] = static_cast<uint8_t>(c);
  return 1;
}

int CFileSystem::getc_lz() { return NextByte(); }

// --- LZSS ----------------------------------------------------------------------------------------

int32_t CFileSystem::DecodeLzss(const uint8_t* bytes, int32_t storedLength, uint8_t* out, int32_t limit) {
  stored = bytes;
  inputCount = 0;
  inputLimit = bytes && storedLength > 0 ? storedLength : 0;
  readsPastEnd = 0;
  output = out;
  outputCount = 0;
  outputLimit = out && limit > 0 ? limit : 0;
  lzss_decode();
  return outputCount;
}

// The window is not kept as a ring while decoding: output byte o sits at window position
// (kLzssStart + o) & 0xFFF, so a match whose source lies inside the output is copied from there,
// and only a source before the first output byte reads the ring. Bounds are checked once per flag
// group: a group of 8 items needs at most 17 stored bytes and writes at most 144 output bytes, so
// with that much input and room left the group decodes without further checks; the last groups
// decode item by item with every check.
void CFileSystem::lzss_decode() {
  std::memset(textBuffer, lz::kWindowFill, kLzssStart);
  const uint8_t* in = stored + inputCount;
  const uint8_t* const end = stored + inputLimit;
  uint8_t* const out = output;
  const uint32_t limit = static_cast<uint32_t>(outputLimit);
  uint32_t o = static_cast<uint32_t>(outputCount);
  // Distance back from output byte o to the match source at window position i, 1 to 4096.
  auto distance = [&](uint32_t i) { return ((kLzssStart + o - i - 1) & lz::kWindowMask) + 1; };
  // Copies n bytes from d bytes back, one at a time (the source may overlap the bytes it produces
  // or begin in the ring before the first output byte).
  auto copySlow = [&](uint32_t d, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k, ++o)
      out[o] = o >= d ? out[o - d] : textBuffer[(kLzssStart + o - d) & lz::kWindowMask];
  };
  constexpr uint32_t kGroupOut = 8 * lz::kLzssMaxMatch;  // 144
  for (;;) {
    if (end - in >= 17 && limit - o >= kGroupOut) {
      unsigned flags = *in++;
      if (flags == 0xFF) {  // eight literals, as incompressible data gives
        std::memcpy(out + o, in, 8);
        o += 8;
        in += 8;
        continue;
      }
      for (int item = 0; item < 8; ++item, flags >>= 1) {
        if (flags & 1) {
          out[o++] = *in++;
          continue;
        }
        const uint32_t i = in[0] | (in[1] & 0xF0u) << 4;
        const uint32_t n = (in[1] & 0x0Fu) + lz::kThreshold + 1;
        in += 2;
        const uint32_t d = distance(i);
        if (d >= lz::kLzssMaxMatch && d <= o) {
          // Non-overlapping: one fixed-size copy; the bytes past n are rewritten by what follows
          // and lie inside the room the group was given.
          std::memcpy(out + o, out + o - d, lz::kLzssMaxMatch);
          o += n;
        } else {
          copySlow(d, n);
        }
      }
      continue;
    }
    // Near the end of the input or of the output: item by item, every access checked.
    if (in == end) break;
    unsigned flags = *in++ | 0xFF00u;
    bool stop = false;
    for (; flags & 0x100; flags >>= 1) {
      if (flags & 1) {
        if (in == end || o >= limit) { stop = true; break; }
        out[o++] = *in++;
      } else {
        if (end - in < 2) { stop = true; break; }
        const uint32_t i = in[0] | (in[1] & 0xF0u) << 4;
        const uint32_t n = (in[1] & 0x0Fu) + lz::kThreshold + 1;
        in += 2;
        const uint32_t room = limit - o;
        copySlow(distance(i), n < room ? n : room);
        if (n > room) { stop = true; break; }
      }
    }
    if (stop) break;
  }
  // Leave the ring as a byte-at-a-time decode would: the last 4096 output bytes in their places.
  const uint32_t keep = o < lz::kWindowSize ? o : lz::kWindowSize;
  for (uint32_t j = o - keep; j < o; ++j) textBuffer[(kLzssStart + j) & lz::kWindowMask] = out[j];
  inputCount = static_cast<int32_t>(in - stored);
  outputCount = static_cast<int32_t>(o);
}

void CFileSystem::DropStored() {
  stored = nullptr;
  inputCount = inputLimit = 0;
}

void CFileSystem::lzss_decompress(FILE* file, uint8_t* out, int32_t length, int32_t limit) {
  input = file;
  int32_t got = 0;
  const std::unique_ptr<uint8_t[]> bytes = ReadStored(file, length, got);
  DecodeLzss(bytes.get(), got, out, limit);
  DropStored();
}

// --- LZARI model and decoder ---------------------------------------------------------------------

void CFileSystem::StartModel() { model.Start(); }

void CFileSystem::UpdateModel(int sym) {
  if (sym >= 1 && sym <= lz::kCharCount) model.Update(sym);
}

int CFileSystem::BinarySearchSym(uint32_t x) { return model.SearchSym(x); }

int CFileSystem::BinarySearchPos(uint32_t x) { return model.SearchPos(x); }

int CFileSystem::GetBit() { return NextBit(); }

void CFileSystem::StartDecode() {
  for (int i = 0; i < kCodeBits; ++i) value = 2 * value + NextBit();
}

// Widens the interval after a symbol, shifting in a code bit per doubling. The interval stays wider
// than a quarter of the range, so every symbol keeps a non-empty share of it.
void CFileSystem::Renormalise() {
  for (;;) {
    if (low >= lz::kQ2) {
      value -= lz::kQ2;
      low -= lz::kQ2;
      high -= lz::kQ2;
    } else if (low >= lz::kQ1 && high <= lz::kQ3) {
      value -= lz::kQ1;
      low -= lz::kQ1;
      high -= lz::kQ1;
    } else if (high > lz::kQ2) {
      break;
    }
    low += low;
    high += high;
    value = 2 * value + NextBit();
  }
}

int CFileSystem::DecodeCharInline() {
  const uint32_t range = high - low;
  const uint32_t total = model.symCum[0];
  const int sym = model.SearchSym(((value - low + 1) * total - 1) / range);
  high = low + range * model.symCum[sym - 1] / total;
  low = low + range * model.symCum[sym] / total;
  Renormalise();
  const int c = model.symToChar[sym];
  model.Update(sym);
  return c;
}

int CFileSystem::DecodePositionInline() {
  const uint32_t range = high - low;
  const uint32_t total = model.positionCum[0];
  const int p = model.SearchPos(((value - low + 1) * total - 1) / range);
  high = low + range * model.positionCum[p] / total;
  low = low + range * model.positionCum[p + 1] / total;
  Renormalise();
  return p;
}

int CFileSystem::DecodeChar() { return DecodeCharInline(); }

int CFileSystem::DecodePosition() { return DecodePositionInline(); }

int32_t CFileSystem::DecodeLzari(const uint8_t* bytes, int32_t storedLength, uint8_t* out, int32_t limit) {
  stored = bytes;
  textSize = 0;
  codeSize = 0;
  inputCount = 0;
  inputLimit = bytes && storedLength > 0 ? storedLength : 0;
  readsPastEnd = 0;
  outputCount = 0;
  outputLimit = out && limit > 0 ? limit : 0;
  putBuffer = 0;
  putMask = 128;
  getBuffer = 0;
  getMask = 0;
  low = 0;
  high = lz::kQ4;
  value = 0;
  shifts = 0;
  output = out;
  lzari_Decode();
  return outputCount;
}

namespace {

// The position model never changes, so its total is a constant (divisions by it become
// multiplications) and the position of every cumulative value is looked up in a table.
constexpr uint32_t PositionTotal() {
  uint32_t total = 0;
  for (int i = lz::kWindowSize; i >= 1; --i) total += 10000 / (i + 200);
  return total;
}
constexpr uint32_t kPositionTotal = PositionTotal();  // 28568

const uint16_t* PositionTable() {
  static const std::vector<uint16_t> table = [] {
    lz::LzariModel model;
    model.Start();
    std::vector<uint16_t> t(kPositionTotal);
    for (int p = 0; p < lz::kWindowSize; ++p)
      for (uint32_t x = model.positionCum[p + 1]; x < model.positionCum[p]; ++x) t[x] = static_cast<uint16_t>(p);
    return t;
  }();
  return table.data();
}

// The code bits of an LZARI stream, most significant bit of each byte first, taken several at a
// time. Bytes past the stored ones read as 0xFF, as the end-of-file value does in the per-bit
// reader, and are counted.
struct CodeBits {
  const uint8_t* in;
  const uint8_t* end;
  uint64_t buffer = 0;  // the next bits, from bit 63 down
  int count = 0;        // how many bits buffer holds
  int32_t pastEnd = 0;

  // The next n (1-17) bits as a number.
  uint32_t Take(int n) {
    while (count < n) {
      uint64_t byte = 0xFF;
      if (in < end) byte = *in++;
      else ++pastEnd;
      buffer |= byte << (56 - count);
      count += 8;
    }
    const uint32_t v = static_cast<uint32_t>(buffer >> (64 - n));
    buffer <<= n;
    count -= n;
    return v;
  }
};

// n / d rounded down, given 1.0 / d, for the coder's numbers: n < 2^32 and d < 2^18. The product
// is within 2^-34 of n / d, whose fraction is 0 or at least 2^-18, so a nudge of 2^-24 makes the
// rounding exact; a floating-point division has no dependence on the integer unit and overlaps
// with the rest of the step.
inline uint32_t Quotient(uint32_t n, double reciprocal) {
  return static_cast<uint32_t>(static_cast<double>(n) * reciprocal + 0x1p-24);
}

}  // namespace

// The decoding loop keeps the coder's interval, code value and bits in locals. The interval is
// widened in one step by the number of leading bits its ends share, where the per-bit loop would
// shift once per bit, then by single steps while it straddles the middle.
void CFileSystem::lzari_Decode() {
  // The decoded length comes first, most significant byte first; a stream too short for it is empty.
  if (inputLimit - inputCount < 4) return;
  for (int i = 0; i < 4; ++i) textSize = textSize << 8 | static_cast<uint32_t>(NextByte());
  if (textSize == 0) return;
  model.Start();
  const uint16_t* const positionOf = PositionTable();
  CodeBits bits{stored + inputCount, stored + inputLimit};
  uint32_t lo = 0, hi = lz::kQ4, code = bits.Take(kCodeBits);
  constexpr uint32_t kMask = lz::kQ4 - 1;
  auto renormalise = [&] {
    const uint32_t shared = lo ^ (hi - 1);
    if (shared < lz::kQ2) {  // both ends in the same half: shift out their common leading bits
      const int n = kCodeBits - std::bit_width(shared);
      lo = (lo << n) & kMask;
      hi = ((((hi - 1) << n) | ((1u << n) - 1)) & kMask) + 1;
      code = ((code << n) | bits.Take(n)) & kMask;
    }
    while (lo >= lz::kQ1 && hi <= lz::kQ3) {  // straddling the middle, inside the middle half
      lo = 2 * (lo - lz::kQ1);
      hi = 2 * (hi - lz::kQ1);
      code = 2 * (code - lz::kQ1) + bits.Take(1);
    }
  };
  std::memset(textBuffer, lz::kWindowFill, kLzariStart);
  unsigned r = kLzariStart;
  const uint32_t total = textSize < static_cast<uint32_t>(outputLimit) ? textSize : static_cast<uint32_t>(outputLimit);
  uint8_t* const out = output;
  uint32_t count = 0;
  while (count < total && bits.pastEnd <= kMaxReadsPastEnd) {
    double perRange = 1.0 / (hi - lo);
    const uint32_t symTotal = model.symCum[0];
    const double perTotal = 1.0 / symTotal;
    const int sym = model.SearchSym(Quotient(((code - lo + 1) * symTotal - 1), perRange));
    const uint32_t range = hi - lo;
    hi = lo + Quotient(range * model.symCum[sym - 1], perTotal);
    lo = lo + Quotient(range * model.symCum[sym], perTotal);
    renormalise();
    const int c = model.symToChar[sym];
    model.Update(sym);
    if (c < 256) {
      out[count++] = static_cast<uint8_t>(c);
      textBuffer[r] = static_cast<uint8_t>(c);
      r = (r + 1) & lz::kWindowMask;
      continue;
    }
    perRange = 1.0 / (hi - lo);
    // A damaged stream can leave the code value outside the interval: such values give position 0,
    // as the search over the cumulative table does.
    const uint32_t x = Quotient((code - lo + 1) * kPositionTotal - 1, perRange);
    const int p = positionOf[x < kPositionTotal ? x : kPositionTotal - 1];
    const uint32_t positionRange = hi - lo;
    hi = lo + positionRange * model.positionCum[p] / kPositionTotal;
    lo = lo + positionRange * model.positionCum[p + 1] / kPositionTotal;
    renormalise();
    // Positions count back from the byte before the current one.
    const unsigned i = (r - p - 1) & lz::kWindowMask;
    const uint32_t length = static_cast<uint32_t>(c - 255 + lz::kThreshold);
    const uint32_t n = length < total - count ? length : total - count;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t b = textBuffer[(i + k) & lz::kWindowMask];
      out[count++] = b;
      textBuffer[r] = b;
      r = (r + 1) & lz::kWindowMask;
    }
  }
  // The state the per-step operations continue from.
  low = lo;
  high = hi;
  value = code;
  inputCount = static_cast<int32_t>(bits.in - stored);
  readsPastEnd = bits.pastEnd;
  getMask = 0;
  outputCount = static_cast<int32_t>(count);
}

void CFileSystem::lzari_decompress(FILE* file, uint8_t* out, int32_t length, int32_t limit) {
  input = file;
  int32_t got = 0;
  const std::unique_ptr<uint8_t[]> bytes = ReadStored(file, length, got);
  DecodeLzari(bytes.get(), got, out, limit);
  DropStored();
}

// --- encoder steps -------------------------------------------------------------------------------

void CFileSystem::StartEncode() {
  codeOutput.clear();
  codeSize = 0;
  putBuffer = 0;
  putMask = 128;
  low = 0;
  high = lz::kQ4;
  shifts = 0;
  model.Start();
}

void CFileSystem::PutBit(int bit) {
  lz::CollectBit(bit, putBuffer, putMask, [this](uint8_t byte) {
    codeOutput.push_back(byte);
    ++codeSize;
  });
}

void CFileSystem::FlushBitBuffer() {
  for (int i = 0; i < 7; ++i) PutBit(0);
}

void CFileSystem::Output(int bit) {
  lz::OutputBit(bit, shifts, [this](int b) { PutBit(b); });
}

void CFileSystem::EncodePosition(int position) {
  if (position < 0 || position >= lz::kWindowSize) return;
  lz::Narrow(low, high, shifts, model.positionCum[position], model.positionCum[position + 1], model.positionCum[0],
             [this](int b) { PutBit(b); });
}

void CFileSystem::EncodeEnd() {
  lz::EndCode(low, shifts, [this](int b) { PutBit(b); });
}
