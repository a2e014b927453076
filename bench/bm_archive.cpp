// Decoding speed of the packed archive's LZSS and LZARI entries against baselines in the same run:
// the classic byte-at-a-time decoding loops, the limit of an unchecked LZSS decoder that uses its
// output as the window, a plain unchecked LZARI decoder, and memcpy of the same bytes. The
// input is about 11 MB of text, an uncompressed 24-bit image and random bytes, made by code and
// encoded once by our encoders, which write the classic encoders' streams. Every iteration decodes
// the whole input with each decoder in turn (the order rotates), so the ratios compare decoders
// under the same load. Time is real time: the archive decoder's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "anim/filesystem.h"
#include "anim/lz_encode.h"
#include "lz_baselines.h"
#include "platform/image/bmp_encoder.h"

namespace {

constexpr size_t kTextSize = 5u << 20;
constexpr int kImageSide = 1024;  // 24-bit BMP, 3 MiB of pixels
constexpr size_t kRandomSize = 5u << 19;

// Sentences of words drawn with falling frequencies, as prose has them.
void AppendText(std::vector<uint8_t>& b, std::mt19937& rng) {
  static const char* const words[] = {
      "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "for", "on", "with", "as", "he", "be", "at",
      "by", "this", "had", "not", "are", "but", "from", "or", "have", "an", "they", "which", "one", "you", "were",
      "her", "all", "she", "there", "would", "their", "we", "him", "been", "has", "when", "who", "will", "more",
      "no", "if", "out", "so", "said", "what", "up", "its", "about", "into", "than", "them", "can", "only",
      "other", "new", "some", "could", "time", "these", "two", "may", "then", "do", "first", "any", "my", "now",
      "such", "like", "our", "over", "man", "me", "even", "most", "made", "after", "also", "did", "many",
      "before", "must", "through", "back", "years", "where", "much", "your", "way", "well", "down", "should",
      "because", "each", "just", "those", "people", "how", "too", "little", "state", "good", "very", "make",
      "world", "still", "own", "see", "men", "work", "long", "get", "here", "between", "both", "life", "being",
      "under", "never", "day", "same", "another", "know", "while", "last", "might", "us", "great", "old", "year",
      "off", "come", "since", "against", "go", "came", "right", "used", "take", "three", "window", "sprite",
      "animation", "archive", "frame", "overlay", "music", "scene", "camera", "light", "texture", "shadow"};
  constexpr size_t kWords = sizeof words / sizeof words[0];
  std::geometric_distribution<size_t> pick(0.04);
  std::uniform_int_distribution<int> sentence(4, 18);
  const size_t end = b.size() + kTextSize;
  while (b.size() < end) {
    const int n = sentence(rng);
    for (int w = 0; w < n; ++w) {
      std::string word = words[pick(rng) % kWords];
      if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      b.insert(b.end(), word.begin(), word.end());
      b.push_back(w + 1 < n ? (rng() % 11 == 0 ? ',' : ' ') : '.');
      if (w + 1 < n && b.back() == ',') b.push_back(' ');
    }
    b.push_back(rng() % 6 == 0 ? '\n' : ' ');
  }
  b.resize(end);
}

// An uncompressed 24-bit BMP at 72 dpi: smooth shapes and gradients with a little sensor noise.
// y counts from the bottom row, the order the file stores the rows in.
void AppendImage(std::vector<uint8_t>& b, std::mt19937& rng) {
  std::vector<uint32_t> pixels(size_t(kImageSide) * kImageSide);
  std::normal_distribution<float> noise(0.0f, 1.5f);
  for (int y = 0; y < kImageSide; ++y)
    for (int x = 0; x < kImageSide; ++x) {
      const float fx = x / 1024.0f, fy = y / 1024.0f;
      const float shade = 0.5f + 0.5f * std::sin(fx * 9.0f + std::cos(fy * 7.0f) * 2.0f);
      const bool disc = (fx - 0.6f) * (fx - 0.6f) + (fy - 0.4f) * (fy - 0.4f) < 0.04f;
      const float bgr[3] = {disc ? 220.0f : 60.0f + 150.0f * fy, disc ? 180.0f * shade : 90.0f + 100.0f * shade,
                            disc ? 40.0f : 200.0f - 120.0f * fx};
      uint32_t pixel = 0;
      for (int i = 0; i < 3; ++i)
        pixel |= uint32_t(std::fmin(255.0f, std::fmax(0.0f, bgr[i] + noise(rng)))) << (8 * i);
      pixels[size_t(kImageSide - 1 - y) * kImageSide + x] = pixel;
    }
  const std::vector<uint8_t> file = image::EncodeBmp24(kImageSide, kImageSide, pixels, 2835);
  b.insert(b.end(), file.begin(), file.end());
}

const std::vector<uint8_t>& MixedInput() {
  static const std::vector<uint8_t> bytes = [] {
    std::mt19937 rng(1989);
    std::vector<uint8_t> b;
    AppendText(b, rng);
    AppendImage(b, rng);
    for (size_t i = 0; i < kRandomSize; ++i) b.push_back(static_cast<uint8_t>(rng() >> 24));
    return b;
  }();
  return bytes;
}

using Decoder = std::function<size_t(const std::vector<uint8_t>& stream, std::vector<uint8_t>& out)>;

// A contestant: the counter prefix, the decoder (the first is the archive's own) and how many
// bytes of spaces its output buffer holds before the decoded bytes.
struct Contestant {
  const char* name;
  Decoder decode;
  size_t lead = 0;
};

// Runs the archive decoder, the baselines and a memcpy of the decoded size (the physical bound)
// once each per iteration, in rotating order, and reports their speeds and the ratios of their
// times to the archive decoder's: x_NAME above 1 means ours is faster than NAME.
void Compare(benchmark::State& state, const std::vector<uint8_t>& stream, std::vector<Contestant> contestants) {
  const std::vector<uint8_t>& input = MixedInput();
  contestants.push_back({"memcpy", [&input](const std::vector<uint8_t>&, std::vector<uint8_t>& out) {
                           std::memcpy(out.data(), input.data(), input.size());
                           return input.size();
                         }});
  const size_t count = contestants.size();
  std::vector<std::vector<uint8_t>> outs(count);
  for (size_t d = 0; d < count; ++d) {
    outs[d].assign(contestants[d].lead + input.size() + 64, 0);
    std::fill_n(outs[d].begin(), contestants[d].lead, ' ');
  }
  std::vector<double> seconds(count, 0.0);
  size_t round = 0;
  for (auto _ : state) {
    double mine = 0;
    for (size_t k = 0; k < count; ++k) {
      const size_t d = (round + k) % count;
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(contestants[d].decode(stream, outs[d]));
      benchmark::ClobberMemory();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      seconds[d] += s;
      if (d == 0) mine = s;
    }
    ++round;
    state.SetIterationTime(mine);
  }
  for (size_t d = 0; d < count; ++d)
    if (!std::equal(input.begin(), input.end(), outs[d].begin() + static_cast<long>(contestants[d].lead)))
      state.SkipWithError("decoded bytes differ from the input");
  const double mb = static_cast<double>(input.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["MB/s"] = mb / seconds[0];
  for (size_t d = 1; d < count; ++d) {
    const std::string name = contestants[d].name;
    state.counters[name + "_MB/s"] = mb / seconds[d];
    state.counters["x_" + name] = seconds[d] / seconds[0];
  }
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(input.size());
}

void BM_LzssDecode(benchmark::State& state) {
  static const std::vector<uint8_t> stream = lz::EncodeLzss(MixedInput());
  CFileSystem fs("");
  Compare(state, stream,
          {{"ours",
            [&](const std::vector<uint8_t>& s, std::vector<uint8_t>& out) {
              return static_cast<size_t>(fs.DecodeLzss(s.data(), static_cast<int32_t>(s.size()), out.data(),
                                                       static_cast<int32_t>(out.size())));
            }},
           {"classic",
            [](const std::vector<uint8_t>& s, std::vector<uint8_t>& out) {
              return lzbase::ClassicLzss(s.data(), s.size(), out.data(), out.size());
            }},
           {"limit",
            [](const std::vector<uint8_t>& s, std::vector<uint8_t>& out) {
              return lzbase::LimitLzss(s.data(), s.size(), out.data() + lzbase::kLimitLead);
            },
            lzbase::kLimitLead}});
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_LzariDecode(benchmark::State& state) {
  static const std::vector<uint8_t> stream = lz::EncodeLzari(MixedInput());
  CFileSystem fs("");
  Compare(state, stream,
          {{"ours",
            [&](const std::vector<uint8_t>& s, std::vector<uint8_t>& out) {
              return static_cast<size_t>(fs.DecodeLzari(s.data(), static_cast<int32_t>(s.size()), out.data(),
                                                        static_cast<int32_t>(out.size())));
            }},
           {"classic",
            [](const std::vector<uint8_t>& s, std::vector<uint8_t>& out) {
              return lzbase::ClassicLzari(s.data(), s.size(), out.data(), out.size());
            }},
           {"plain", [](const std::vector<uint8_t>& s, std::vector<uint8_t>& out) {
              return lzbase::PlainLzari(s.data(), s.size(), out.data());
            }}});
}
BENCHMARK(BM_LzariDecode)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

}  // namespace
