// Reading the camera chunks of a 3DS file (see camera_chunks.h). Every chunk is a 16-bit id and a
// 32-bit length (header included), little-endian; chunks nest. Only the path main -> editor ->
// named object -> camera is followed; every length is checked against its parent's end.
#include "tools/scene_compiler/camera_chunks.h"

#include <cstring>

namespace scenec {
namespace {

constexpr uint16_t kMain = 0x4D4D, kEditor = 0x3D3D, kNamedObject = 0x4000, kCamera = 0x4700;
constexpr size_t kHeader = 6;

uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

float ReadFloat(const uint8_t* p) {
  const uint32_t bits = Read32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Calls visit(id, begin, end) for each whole chunk between begin and end (its contents after the
// header); stops at the first chunk whose length does not fit.
template <class Visit>
void Chunks(const std::vector<uint8_t>& file, size_t begin, size_t end, Visit visit) {
  size_t at = begin;
  while (end - at >= kHeader) {
    const uint16_t id = uint16_t(file[at] | file[at + 1] << 8);
    const uint32_t length = Read32(&file[at + 2]);
    if (length < kHeader || length > end - at) return;
    visit(id, at + kHeader, at + length);
    at += length;
  }
}

}  // namespace

std::vector<FileCamera> ReadFileCameras(const std::vector<uint8_t>& file) {
  std::vector<FileCamera> cameras;
  Chunks(file, 0, file.size(), [&](uint16_t id, size_t begin, size_t end) {
    if (id != kMain) return;
    Chunks(file, begin, end, [&](uint16_t id, size_t begin, size_t end) {
      if (id != kEditor) return;
      Chunks(file, begin, end, [&](uint16_t id, size_t begin, size_t end) {
        if (id != kNamedObject) return;
        // The object's name: a zero-terminated string before its chunks.
        size_t nameEnd = begin;
        while (nameEnd < end && file[nameEnd] != 0) ++nameEnd;
        if (nameEnd == end) return;
        const std::string name(file.begin() + std::ptrdiff_t(begin), file.begin() + std::ptrdiff_t(nameEnd));
        Chunks(file, nameEnd + 1, end, [&](uint16_t id, size_t begin, size_t end) {
          if (id != kCamera || end - begin < 32) return;
          FileCamera c;
          c.name = name;
          for (int i = 0; i < 3; ++i) {
            c.position[i] = ReadFloat(&file[begin + 4 * size_t(i)]);
            c.target[i] = ReadFloat(&file[begin + 12 + 4 * size_t(i)]);
          }
          c.bank = ReadFloat(&file[begin + 24]);
          c.lens = ReadFloat(&file[begin + 28]);
          cameras.push_back(c);
        });
      });
    });
  });
  return cameras;
}

}  // namespace scenec
