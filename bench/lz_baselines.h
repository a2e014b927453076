// Baseline LZSS and LZARI decoders that the archive's decoders are measured against, in the same
// binary: the classic byte-at-a-time decoding loops written the straightforward way (a get-byte and
// a put-byte step per byte, the model steps as separate functions); for LZSS the limit of an
// unchecked decoder: its output, preceded by the initial window, is its window (no ring, no test
// for where a match starts) and a match is copied in one fixed-size copy when it does not overlap
// itself; for LZARI a plain decoder without output checks.
// Depends on nothing but the standard library.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lzbase {

// Each decodes the stored bytes into out (the classic loops stop at outSize; the limit and plain
// decoders trust the stream and the buffer, which needs 18 bytes of room past the output) and
// returns the number of bytes written. The limit decoder reads the window before the first
// output byte from the kLimitLead bytes before out, which must hold spaces.
constexpr size_t kLimitLead = 4096;
size_t ClassicLzss(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
size_t LimitLzss(const uint8_t* in, size_t inSize, uint8_t* out);
size_t ClassicLzari(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
size_t PlainLzari(const uint8_t* in, size_t inSize, uint8_t* out);

}  // namespace lzbase
