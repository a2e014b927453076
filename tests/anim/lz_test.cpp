// The LZSS and LZARI decoders of the packed archive and the encoders that build archives: the
// model's initial tables, hand-made streams, reference streams made by another encoder, round
// trips through our encoders and damaged streams that must decode safely within their buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "anim/filesystem.h"
#include "anim/lz_encode.h"
#include "anim/lz_model.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes DecodeLzss(const Bytes& stream, size_t limit) {
  CFileSystem fs("");
  Bytes out(limit);
  out.resize(static_cast<size_t>(fs.DecodeLzss(stream.data(), static_cast<int32_t>(stream.size()), out.data(),
                                               static_cast<int32_t>(limit))));
  return out;
}

Bytes DecodeLzari(const Bytes& stream, size_t limit) {
  CFileSystem fs("");
  Bytes out(limit);
  out.resize(static_cast<size_t>(fs.DecodeLzari(stream.data(), static_cast<int32_t>(stream.size()), out.data(),
                                                static_cast<int32_t>(limit))));
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

// Rows of an RGBA image with smooth gradients, flat areas and a little noise.
Bytes ImageLike(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t px = i / 4, x = px % 64, y = px / 64;
    const uint8_t base = (i % 4 == 3) ? 255 : static_cast<uint8_t>(x * 3 + y * (i % 4));
    b[i] = (x > 20 && x < 40) ? 0x80 : static_cast<uint8_t>(base + (rng() % 3));
  }
  return b;
}

Bytes Repetitive(size_t n) {
  const std::string phrase = "the quick brown fox jumps over the lazy dog; ";
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(phrase[i % phrase.size()]);
  return b;
}

TEST(LzariModel, InitialTables) {
  lz::LzariModel model;
  model.Start();
  EXPECT_EQ(model.symCum[0], 314u);
  EXPECT_EQ(model.positionCum[0], 28568u);
  EXPECT_EQ(model.positionCum[1], 28519u);
  EXPECT_EQ(model.positionCum[4095], 2u);
  EXPECT_EQ(model.positionCum[4096], 0u);
  EXPECT_EQ(model.charToSym[int{'A'}], 'A' + 1);
}

TEST(LzariModel, FirstLiteralBecomesSymbolOne) {
  lz::LzariModel model;
  model.Start();
  const int sym = model.charToSym[int{'h'}];
  model.Update(sym);
  EXPECT_EQ(model.charToSym[int{'h'}], 1);
  EXPECT_EQ(model.symToChar[1], 'h');
  EXPECT_EQ(model.charToSym[0], sym);  // character 0 took the old symbol of 'h'
  EXPECT_EQ(model.symFreq[1], 2u);
  EXPECT_EQ(model.symCum[0], 315u);
}

TEST(LzariModel, FrequenciesAreHalvedAtTheLimit) {
  lz::LzariModel model;
  model.Start();
  for (int i = 0; i < 40000; ++i) model.Update(model.charToSym[i % 7]);
  EXPECT_LT(model.symCum[0], lz::kMaxCum + 1);
  for (int s = 1; s < lz::kCharCount; ++s) EXPECT_GE(model.symFreq[s], model.symFreq[s + 1]);
}

TEST(LzssDecoder, HandMadeStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    Bytes expected;
  };
  const Case cases[] = {
      {"eight literals", {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, Text("abcdefgh")},
      {"match into the space-filled window", {0x00, 0xED, 0xF0}, Text("   ")},
      {"overlapping match repeats a byte", {0x01, 'x', 0xEE, 0xF3}, Text("xxxxxxx")},
      {"flag byte announcing more than follows", {0x03, 'o', 'k'}, Text("ok")},
      {"match missing its second byte", {0x01, 'a', 0xED}, Text("a")},
      {"empty stream", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeLzss(c.stream, 64), c.expected) << c.what;
}

TEST(LzariDecoder, LengthHeader) {
  EXPECT_TRUE(DecodeLzari({0, 0, 0, 0}, 16).empty());
  EXPECT_TRUE(DecodeLzari({0, 0, 0, 0, 0x55, 0x66}, 16).empty());
  EXPECT_TRUE(DecodeLzari({0, 0, 1}, 16).empty());  // too short for its header

  const Bytes b256 = Random(256, 1);
  const Bytes s256 = lz::EncodeLzari(b256);
  EXPECT_EQ(Bytes(s256.begin(), s256.begin() + 4), (Bytes{0, 0, 1, 0}));
  EXPECT_EQ(DecodeLzari(s256, 256), b256);

  const Bytes b64k = Repetitive(65536);
  const Bytes s64k = lz::EncodeLzari(b64k);
  EXPECT_EQ(Bytes(s64k.begin(), s64k.begin() + 4), (Bytes{0, 1, 0, 0}));
  EXPECT_EQ(DecodeLzari(s64k, 65536), b64k);
}

// Streams made by another encoder decode to their originals, whatever follows an LZARI stream.
TEST(ReferenceStreams, DecodeToTheirOriginals) {
  for (const char* name : {"hello", "zeros3000", "words", "ramp", "noise"}) {
    const std::string base = testsupport::DataPath(std::string("lz/") + name);
    const Bytes original = testsupport::ReadFile(base + ".in");
    const Bytes lzss = testsupport::ReadFile(base + ".lzss");
    const Bytes lzari = testsupport::ReadFile(base + ".lzari");
    ASSERT_FALSE(original.empty()) << name;
    EXPECT_EQ(DecodeLzss(lzss, original.size()), original) << name;
    EXPECT_EQ(DecodeLzari(lzari, original.size()), original) << name;
    for (uint8_t fill : {0x00, 0xFF, 0xA5}) {
      Bytes padded = lzari;
      padded.insert(padded.end(), 4, fill);
      EXPECT_EQ(DecodeLzari(padded, original.size()), original) << name << " followed by " << int(fill);
    }
    // A larger buffer receives exactly the encoded bytes.
    EXPECT_EQ(DecodeLzss(lzss, original.size() + 100), original) << name;
    EXPECT_EQ(DecodeLzari(lzari, original.size() + 100), original) << name;
  }
}

TEST(Encoders, RoundTrips) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two bytes", {0x00, 0xFF}},
      {"three spaces", Text("   ")},
      {"leading spaces", Text("                                        indented")},
      {"zeros", Bytes(5000, 0)},
      {"all byte values", {}},
  };
  for (int i = 0; i < 256; ++i) cases.back().bytes.push_back(static_cast<uint8_t>(i));
  for (size_t n : {17u, 4095u, 4096u, 4097u, 70000u}) {
    cases.push_back({"random", Random(n, static_cast<uint32_t>(n))});
    cases.push_back({"repetitive", Repetitive(n)});
    cases.push_back({"image-like", ImageLike(n, static_cast<uint32_t>(n))});
  }
  for (const Case& c : cases) {
    const Bytes lzss = lz::EncodeLzss(c.bytes);
    const Bytes lzari = lz::EncodeLzari(c.bytes);
    EXPECT_EQ(DecodeLzss(lzss, c.bytes.size()), c.bytes) << c.what << " " << c.bytes.size() << " LZSS";
    EXPECT_EQ(DecodeLzari(lzari, c.bytes.size()), c.bytes) << c.what << " " << c.bytes.size() << " LZARI";
  }
}

// Our encoders write the reference streams byte for byte: the same matches, positions and bits.
TEST(Encoders, WriteTheReferenceStreams) {
  for (const char* name : {"hello", "zeros3000", "words", "ramp", "noise"}) {
    const std::string base = testsupport::DataPath(std::string("lz/") + name);
    const Bytes original = testsupport::ReadFile(base + ".in");
    EXPECT_EQ(lz::EncodeLzss(original), testsupport::ReadFile(base + ".lzss")) << name;
    EXPECT_EQ(lz::EncodeLzari(original), testsupport::ReadFile(base + ".lzari")) << name;
  }
  // Incompressible data costs about one flag bit per byte in LZSS.
  EXPECT_GE(lz::EncodeLzss(Random(8000, 9)).size(), 8990u);
}

// Damaged streams: every prefix, flipped bytes and noise decode within the buffer without reading
// outside the stream (run under the address sanitizer to see the difference).
TEST(DamagedStreams, DecodeSafely) {
  const Bytes original = ImageLike(6000, 3);
  const Bytes lzss = lz::EncodeLzss(original);
  const Bytes lzari = lz::EncodeLzari(original);
  for (size_t cut = 0; cut < lzari.size(); cut += 7) {
    const Bytes a(lzss.begin(), lzss.begin() + static_cast<long>(std::min(cut, lzss.size())));
    const Bytes b(lzari.begin(), lzari.begin() + static_cast<long>(cut));
    const Bytes da = DecodeLzss(a, original.size());
    const Bytes db = DecodeLzari(b, original.size());
    EXPECT_TRUE(std::equal(da.begin(), da.end(), original.begin())) << "LZSS prefix " << cut;
    EXPECT_LE(db.size(), original.size());
  }
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    Bytes a = lzss, b = lzari;
    for (int k = 0; k < 3; ++k) {
      a[rng() % a.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      b[4 + rng() % (b.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    EXPECT_LE(DecodeLzss(a, original.size()).size(), original.size());
    EXPECT_LE(DecodeLzari(b, original.size()).size(), original.size());
  }
  // Noise that claims a huge length stops at the buffer, or soon after its bytes run out.
  Bytes noise = Random(300, 11);
  noise[0] = 0x7F;
  EXPECT_LE(DecodeLzari(noise, 100000).size(), 100000u);
  EXPECT_EQ(DecodeLzari(noise, 50).size(), 50u);
  EXPECT_LE(DecodeLzss(Random(300, 12), 100).size(), 100u);
}

// An output limit anywhere (inside a flag group, inside a match, at the last byte) gives exactly
// that prefix of the entry; a cut stream gives a prefix of what it encodes.
TEST(DamagedStreams, OutputLimitAndCutInputGivePrefixes) {
  for (const char* name : {"words", "zeros3000", "noise"}) {
    const std::string base = testsupport::DataPath(std::string("lz/") + name);
    const Bytes original = testsupport::ReadFile(base + ".in");
    const Bytes lzss = testsupport::ReadFile(base + ".lzss");
    const Bytes lzari = testsupport::ReadFile(base + ".lzari");
    for (size_t limit : {size_t{1}, size_t{17}, size_t{143}, size_t{144}, size_t{145}, size_t{4097}, original.size() - 1}) {
      if (limit >= original.size()) continue;
      const Bytes prefix(original.begin(), original.begin() + static_cast<long>(limit));
      EXPECT_EQ(DecodeLzss(lzss, limit), prefix) << name << " LZSS limit " << limit;
      EXPECT_EQ(DecodeLzari(lzari, limit), prefix) << name << " LZARI limit " << limit;
    }
    for (size_t cut : {size_t{1}, size_t{18}, lzss.size() / 2, lzss.size() - 1}) {
      const Bytes d = DecodeLzss(Bytes(lzss.begin(), lzss.begin() + static_cast<long>(cut)), original.size());
      EXPECT_LT(d.size(), original.size()) << name << " LZSS cut " << cut;
      EXPECT_TRUE(std::equal(d.begin(), d.end(), original.begin())) << name << " LZSS cut " << cut;
    }
    // An LZARI stream cut short decodes its first bytes correctly, then stops within a few bytes of
    // code read past its end instead of decoding noise up to its announced length.
    const Bytes half(lzari.begin(), lzari.begin() + static_cast<long>(lzari.size() / 2));
    const Bytes d = DecodeLzari(half, original.size());
    EXPECT_LT(d.size(), original.size()) << name;
    EXPECT_TRUE(std::equal(d.begin(), d.begin() + static_cast<long>(d.size() / 2), original.begin())) << name;
  }
}

TEST(EncoderSteps, EndOfCodeAfterStart) {
  CFileSystem fs("");
  fs.StartEncode();
  fs.EncodeEnd();
  // One pending opposite bit: 0 then 1, padded with zeros.
  EXPECT_EQ(fs.EncodedBytes(), (Bytes{0x40}));
}

}  // namespace
