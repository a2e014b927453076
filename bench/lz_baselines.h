// Baseline LZSS and LZARI decoders that the archive's decoders are measured against, in the same
// binary: the classic byte-at-a-time decoding loops written the straightforward way (a get-byte and
// a put-byte step per byte, the model steps as separate functions), and plain decoders without any
// check on their output, the speed limit of a decoder that still writes a ring window.
// Depends on nothing but the standard library.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lzbase {

// Each decodes the stored bytes into out (the classic loops stop at outSize; the plain decoders
// trust the stream and the buffer) and returns the number of bytes written.
size_t ClassicLzss(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
size_t PlainLzss(const uint8_t* in, size_t inSize, uint8_t* out);
size_t ClassicLzari(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);
size_t PlainLzari(const uint8_t* in, size_t inSize, uint8_t* out);

}  // namespace lzbase
