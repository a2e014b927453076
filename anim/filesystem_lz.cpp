// The archive's decoders: LZSS (flag bits, two-byte matches of 3 to 18 bytes) and LZARI (adaptive
// arithmetic coding of literals and match lengths, fixed distribution of match positions), and the
// bit-output steps of the LZARI encoder. The stored bytes of an entry are read in one read and
// decoded from memory. Damaged streams decode safely: output stops at the caller's limit and every
// window access is masked to the 4096-byte ring.
#include "anim/filesystem.h"

#include <cstring>

namespace {

constexpr int kLzssStart = lz::kWindowSize - lz::kLzssMaxMatch;    // 4078
constexpr int kLzariStart = lz::kWindowSize - lz::kLzariMaxMatch;  // 4036
constexpr int kCodeBits = 17;                                      // bits of the code value
// A correctly ended LZARI stream asks for at most a few bytes past its end while it fills its code
// value; a damaged one that keeps asking is stopped here instead of decoding noise up to the limit.
constexpr int kMaxReadsPastEnd = 8;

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

void CFileSystem::lzss_decode() {
  std::memset(textBuffer, lz::kWindowFill, kLzssStart);
  const uint8_t* in = stored + inputCount;
  const uint8_t* const end = stored + inputLimit;
  uint8_t* const out = output;
  int32_t count = outputCount;
  const int32_t limit = outputLimit;
  unsigned r = kLzssStart;
  unsigned flags = 0;
  for (;;) {
    // The high byte of flags counts the eight flag bits of the last flag byte.
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in == end) break;
      flags = *in++ | 0xFF00u;
    }
    if (flags & 1) {  // literal
      if (in == end || count >= limit) break;
      const uint8_t c = *in++;
      out[count++] = c;
      textBuffer[r] = c;
      r = (r + 1) & lz::kWindowMask;
    } else {  // match: 12-bit absolute window position, 4-bit length
      if (end - in < 2) break;
      const unsigned i = in[0] | ((in[1] & 0xF0u) << 4);
      const int length = (in[1] & 0x0F) + lz::kThreshold + 1;
      in += 2;
      // Bytes are copied one at a time, so a match may overlap the bytes it produces.
      const int n = length < limit - count ? length : limit - count;
      for (int k = 0; k < n; ++k) {
        const uint8_t c = textBuffer[(i + k) & lz::kWindowMask];
        out[count++] = c;
        textBuffer[r] = c;
        r = (r + 1) & lz::kWindowMask;
      }
      if (n < length) break;
    }
  }
  inputCount = static_cast<int32_t>(in - stored);
  outputCount = count;
}

void CFileSystem::lzss_decompress(FILE* file, uint8_t* out, int32_t length, int32_t limit) {
  input = file;
  storedBuffer.assign(length > 0 ? static_cast<size_t>(length) : 0, 0);
  const size_t got = file && !storedBuffer.empty() ? std::fread(storedBuffer.data(), 1, storedBuffer.size(), file) : 0;
  DecodeLzss(storedBuffer.data(), static_cast<int32_t>(got), out, limit);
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

void CFileSystem::lzari_Decode() {
  // The decoded length comes first, most significant byte first; a stream too short for it is empty.
  if (inputLimit - inputCount < 4) return;
  for (int i = 0; i < 4; ++i) textSize = textSize << 8 | static_cast<uint32_t>(NextByte());
  if (textSize == 0) return;
  StartDecode();
  model.Start();
  std::memset(textBuffer, lz::kWindowFill, kLzariStart);
  unsigned r = kLzariStart;
  const uint32_t total = textSize < static_cast<uint32_t>(outputLimit) ? textSize : static_cast<uint32_t>(outputLimit);
  uint8_t* const out = output;
  uint32_t count = 0;
  while (count < total && readsPastEnd <= kMaxReadsPastEnd) {
    const int c = DecodeCharInline();
    if (c < 256) {
      out[count++] = static_cast<uint8_t>(c);
      textBuffer[r] = static_cast<uint8_t>(c);
      r = (r + 1) & lz::kWindowMask;
    } else {
      // Positions count back from the byte before the current one.
      const unsigned i = (r - DecodePositionInline() - 1) & lz::kWindowMask;
      const uint32_t length = static_cast<uint32_t>(c - 255 + lz::kThreshold);
      const uint32_t n = length < total - count ? length : total - count;
      for (uint32_t k = 0; k < n; ++k) {
        const uint8_t b = textBuffer[(i + k) & lz::kWindowMask];
        out[count++] = b;
        textBuffer[r] = b;
        r = (r + 1) & lz::kWindowMask;
      }
    }
  }
  outputCount = static_cast<int32_t>(count);
}

void CFileSystem::lzari_decompress(FILE* file, uint8_t* out, int32_t length, int32_t limit) {
  input = file;
  storedBuffer.assign(length > 0 ? static_cast<size_t>(length) : 0, 0);
  const size_t got = file && !storedBuffer.empty() ? std::fread(storedBuffer.data(), 1, storedBuffer.size(), file) : 0;
  DecodeLzari(storedBuffer.data(), static_cast<int32_t>(got), out, limit);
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
  if (bit) putBuffer |= putMask;
  putMask >>= 1;
  if (putMask == 0) {
    codeOutput.push_back(static_cast<uint8_t>(putBuffer));
    putBuffer = 0;
    putMask = 128;
    ++codeSize;
  }
}

void CFileSystem::FlushBitBuffer() {
  for (int i = 0; i < 7; ++i) PutBit(0);
}

void CFileSystem::Output(int bit) {
  PutBit(bit);
  for (; shifts > 0; --shifts) PutBit(!bit);
}

void CFileSystem::EncodePosition(int position) {
  if (position < 0 || position >= lz::kWindowSize) return;
  const uint32_t range = high - low;
  high = low + range * model.positionCum[position] / model.positionCum[0];
  low = low + range * model.positionCum[position + 1] / model.positionCum[0];
  for (;;) {
    if (high <= lz::kQ2) {
      Output(0);
    } else if (low >= lz::kQ2) {
      Output(1);
      low -= lz::kQ2;
      high -= lz::kQ2;
    } else if (low >= lz::kQ1 && high <= lz::kQ3) {
      ++shifts;
      low -= lz::kQ1;
      high -= lz::kQ1;
    } else {
      break;
    }
    low += low;
    high += high;
  }
}

void CFileSystem::EncodeEnd() {
  ++shifts;
  Output(low >= lz::kQ1 ? 1 : 0);
  FlushBitBuffer();
}
