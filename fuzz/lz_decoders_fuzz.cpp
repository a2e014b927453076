// The LZSS and LZARI decoders over stored bytes in memory, the first byte choosing the decoder and
// the next two the output room.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "anim/filesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t room = (data[1] | data[2] << 8) * 4;
  std::vector<uint8_t> out(static_cast<size_t>(room) + 1);
  CFileSystem decoder("");
  const uint8_t* stored = data + 3;
  const int32_t length = static_cast<int32_t>(size - 3);
  if (data[0] & 1)
    decoder.DecodeLzari(stored, length, out.data(), room);
  else
    decoder.DecodeLzss(stored, length, out.data(), room);
  return 0;
}
