// Decoding speed of the packed archive's LZSS and LZARI entries: a 10 MiB input of text and
// image-like rows, made by code, encoded once by our encoders and decoded from memory on every
// iteration. Reports decoded bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "anim/filesystem.h"
#include "anim/lz_encode.h"

namespace {

constexpr size_t kInputSize = 10u << 20;

// Alternating 64 KiB blocks of word text and RGBA rows with gradients, flat areas and noise.
const std::vector<uint8_t>& MixedInput() {
  static const std::vector<uint8_t> bytes = [] {
    static const char* const words[] = {"frame ", "sprite ", "event ", "archive ", "window ", "the ", "of ",
                                        "animation ", "position ", "scale ", "image ", "demo "};
    std::mt19937 rng(1234);
    std::vector<uint8_t> b;
    b.reserve(kInputSize);
    for (size_t block = 0; b.size() < kInputSize; ++block) {
      const size_t end = std::min(kInputSize, b.size() + (64u << 10));
      if (block % 2 == 0) {
        while (b.size() < end) {
          const std::string w = words[rng() % 12];
          for (char c : w)
            if (b.size() < end) b.push_back(static_cast<uint8_t>(c));
        }
      } else {
        for (size_t i = 0; b.size() < end; ++i) {
          const size_t x = (i / 4) % 256, y = i / 1024;
          const uint8_t v = (x > 96 && x < 160) ? 0x40 : static_cast<uint8_t>(x + y * (i % 4) + rng() % 4);
          b.push_back(i % 4 == 3 ? 0xFF : v);
        }
      }
    }
    return b;
  }();
  return bytes;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& stream, bool lzari) {
  const std::vector<uint8_t>& input = MixedInput();
  std::vector<uint8_t> out(input.size());
  CFileSystem fs("");
  const int32_t storedLength = static_cast<int32_t>(stream.size());
  const int32_t limit = static_cast<int32_t>(out.size());
  for (auto _ : state) {
    const int32_t n = lzari ? fs.DecodeLzari(stream.data(), storedLength, out.data(), limit)
                            : fs.DecodeLzss(stream.data(), storedLength, out.data(), limit);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  if (out != input) state.SkipWithError("decoded bytes differ from the input");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void BM_LzssDecode(benchmark::State& state) {
  static const std::vector<uint8_t> stream = lz::EncodeLzss(MixedInput());
  Decode(state, stream, false);
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);

void BM_LzariDecode(benchmark::State& state) {
  static const std::vector<uint8_t> stream = lz::EncodeLzari(MixedInput());
  Decode(state, stream, true);
}
BENCHMARK(BM_LzariDecode)->Unit(benchmark::kMillisecond);

}  // namespace
