// ZIP access of the image archive: name lookup without regard to case, the first of equal names,
// long names, stored and deflated entries with and without the password, and damaged archives
// that must fail cleanly (never a crash, never a partial entry). Archives are made with the
// writer of the demo-mkbin tool.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sprites/zip_archive.h"
#include "tests/support/test_support.h"
#include "tools/content/zip_writer.h"

namespace {

constexpr const char* kPassword = "q7ubexo";

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Opens path, finds name and extracts it; nullopt when any step fails.
std::optional<std::vector<uint8_t>> ReadEntry(const std::string& path, const char* name,
                                              const std::string& password = kPassword) {
  auto archive = ZipArchive::Open(path, password);
  if (!archive) return std::nullopt;
  auto entry = archive->Find(name);
  if (!entry || entry->uncompressedSize > ZipArchive::MaxEntrySize()) return std::nullopt;
  std::vector<uint8_t> data(static_cast<size_t>(entry->uncompressedSize));
  if (!archive->Extract(*entry, data.data(), data.size())) return std::nullopt;
  return data;
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::FreshDir(); }

  std::string Write(const std::string& file, const std::vector<ziptool::Entry>& entries,
                    const std::string& password = kPassword) {
    const std::string path = dir_ + "/" + file;
    std::string error;
    EXPECT_TRUE(ziptool::WriteArchive(path, entries, password, &error)) << error;
    return path;
  }

  std::string dir_;
};

TEST_F(ZipArchiveTest, NamesAreComparedWholeWithoutRegardToAsciiCase) {
  const std::string path = Write("demo.bin", {{"kadr.png", Bytes("overlay")}, {"img/Pic.png", Bytes("picture")}});
  struct Case {
    const char* name;
    const char* expected;  // null: not found
  } cases[] = {
      {"kadr.png", "overlay"}, {"KADR.PNG", "overlay"}, {"Kadr.Png", "overlay"}, {"img/pic.png", "picture"},
      {"IMG/PIC.PNG", "picture"}, {"pic.png", nullptr},  {"img\\pic.png", nullptr}, {"kadr.pn", nullptr},
      {"kadr.png ", nullptr},     {"", nullptr},
  };
  for (const Case& c : cases) {
    auto data = ReadEntry(path, c.name);
    if (c.expected) {
      ASSERT_TRUE(data) << c.name;
      EXPECT_EQ(*data, Bytes(c.expected)) << c.name;
    } else {
      EXPECT_FALSE(data) << c.name;
    }
  }
}

TEST_F(ZipArchiveTest, TheFirstOfTwoEqualNamesWins) {
  const std::string path =
      Write("demo.bin", {{"other.png", Bytes("x")}, {"dup.png", Bytes("first")}, {"DUP.PNG", Bytes("second!")}});
  auto archive = ZipArchive::Open(path, kPassword);
  ASSERT_TRUE(archive);
  auto entry = archive->Find("Dup.Png");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->index, 1u);
  EXPECT_EQ(entry->uncompressedSize, 5u);
  EXPECT_EQ(ReadEntry(path, "DUP.png"), Bytes("first"));
}

// The shared opening gives every caller the archive opened first while the file is unchanged, so a
// show opens demo.bin once; a rewritten archive is opened anew and its new entries are found; a
// different password is another opening.
TEST_F(ZipArchiveTest, SharedOpeningsReuseTheArchiveUntilTheFileChanges) {
  const std::string path = Write("shared.bin", {{"a.png", Bytes("first")}});
  const auto first = ZipArchive::OpenShared(path, kPassword);
  ASSERT_TRUE(first);
  EXPECT_EQ(ZipArchive::OpenShared(path, kPassword), first);
  EXPECT_NE(ZipArchive::OpenShared(path, "other"), first);
  Write("shared.bin", {{"a.png", Bytes("second")}, {"b.png", Bytes("new")}});
  const auto second = ZipArchive::OpenShared(path, kPassword);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  ASSERT_TRUE(second->Find("B.PNG"));
  const auto entry = second->Find("a.png");
  ASSERT_TRUE(entry);
  std::vector<uint8_t> bytes(entry->uncompressedSize);
  EXPECT_TRUE(second->Extract(*entry, bytes.data(), bytes.size()));
  EXPECT_EQ(bytes, Bytes("second"));
  EXPECT_FALSE(ZipArchive::OpenShared(dir_ + "/none.bin", kPassword));
}

TEST_F(ZipArchiveTest, NamesLongerThan255CharactersAreNeverFound) {
  const std::string name255(255, 'a'), name256(256, 'b');
  const std::string path = Write("demo.bin", {{name255, Bytes("255")}, {name256, Bytes("256")}});
  EXPECT_EQ(ReadEntry(path, name255.c_str()), Bytes("255"));
  EXPECT_FALSE(ReadEntry(path, name256.c_str()));
  // A requested name cut to 255 characters does not match the longer stored one either.
  EXPECT_FALSE(ReadEntry(path, name256.substr(0, 255).c_str()));
}

TEST_F(ZipArchiveTest, StoredAndDeflatedEntriesComeBackWhole) {
  const std::vector<uint8_t> noise = Noise(70000, 1), text(50000, 'z');
  for (const std::string& password : {std::string(kPassword), std::string()}) {
    const std::string path = Write("demo.bin", {{"noise.bin", noise, true}, {"text.bin", text, false},
                                                {"empty.bin", {}, false}},
                                   password);
    EXPECT_EQ(ReadEntry(path, "noise.bin"), noise) << "password '" << password << "'";
    EXPECT_EQ(ReadEntry(path, "text.bin"), text) << "password '" << password << "'";
    EXPECT_EQ(ReadEntry(path, "empty.bin"), std::vector<uint8_t>()) << "password '" << password << "'";
  }
}

TEST_F(ZipArchiveTest, AWrongPasswordFailsForEveryEntry) {
  const std::string path =
      Write("demo.bin", {{"stored.bin", Noise(4000, 2), true}, {"deflated.bin", Noise(4000, 3), false}});
  for (const char* name : {"stored.bin", "deflated.bin"}) {
    EXPECT_FALSE(ReadEntry(path, name, "wrong")) << name;
    EXPECT_FALSE(ReadEntry(path, name, "")) << name;
    EXPECT_TRUE(ReadEntry(path, name)) << name;
  }
  // A plain entry needs no password: the one given is not applied to it.
  const std::string plain = Write("plain.bin", {{"a.bin", Bytes("plain")}}, "");
  EXPECT_EQ(ReadEntry(plain, "a.bin", "whatever"), Bytes("plain"));
}

TEST_F(ZipArchiveTest, MissingArchivesAndEntriesFail) {
  const std::string path = Write("demo.bin", {{"kadr.png", Bytes("overlay")}});
  EXPECT_FALSE(ZipArchive::Open(dir_ + "/none.bin", kPassword));
  EXPECT_FALSE(ReadEntry(path, "missing.png"));
  // The archive is found like every other file: backslashes and any case.
  EXPECT_EQ(ReadEntry(dir_ + "\\DEMO.BIN", "kadr.png"), Bytes("overlay"));
  // A size other than the entry's is refused before anything is read.
  auto archive = ZipArchive::Open(path, kPassword);
  auto entry = archive->Find("kadr.png");
  ASSERT_TRUE(entry);
  std::vector<uint8_t> small(3);
  EXPECT_FALSE(archive->Extract(*entry, small.data(), small.size()));
}

TEST_F(ZipArchiveTest, DamagedArchivesFailWithoutPartialEntries) {
  const std::vector<uint8_t> stored = Noise(300, 4), deflated(600, 'q');
  const std::string good = Write("good.bin", {{"s.bin", stored, true}, {"d.bin", deflated, false}});
  const std::vector<uint8_t> bytes = testsupport::ReadFile(good);
  ASSERT_FALSE(bytes.empty());
  const std::string damaged = dir_ + "/damaged.bin";

  // Garbage and empty files are not archives.
  for (const std::vector<uint8_t>& junk : {Noise(5000, 5), std::vector<uint8_t>()}) {
    ASSERT_TRUE(testsupport::WriteFile(damaged, junk));
    EXPECT_FALSE(ZipArchive::Open(damaged, kPassword));
  }
  // Each damaged copy: an entry either fails or comes back exactly as written.
  auto check = [&](const std::vector<uint8_t>& copy, const std::string& what) {
    EXPECT_TRUE(testsupport::WriteFile(damaged, copy));
    int found = 0;
    for (auto [name, original] : {std::pair{"s.bin", &stored}, std::pair{"d.bin", &deflated}}) {
      if (auto data = ReadEntry(damaged, name)) {
        ++found;
        EXPECT_EQ(*data, *original) << name << ", " << what;
      }
    }
    return found;
  };
  // Truncation: once the directory's end record is cut into, nothing is found at all.
  const size_t endRecord = 22;
  for (size_t length = 0; length < bytes.size(); ++length) {
    const int found = check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length), "cut to " + std::to_string(length));
    if (length <= bytes.size() - endRecord) {
      EXPECT_EQ(found, 0) << "cut to " << length;
    }
  }
  // Every single damaged byte.
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::vector<uint8_t> copy = bytes;
    copy[at] ^= 0x5a;
    check(copy, "damaged at " + std::to_string(at));
  }
}

// Entry sizes: an entry past DEMO_MAX_ENTRY_BYTES, or one whose directory claims more than its
// stored bytes can unpack to, is refused before anything of the claimed size is allocated.
TEST_F(ZipArchiveTest, EntrySizesAreHeldToTheBoundAndToTheirData) {
  std::vector<uint8_t> zeros(4000, 0);
  const std::string path = Write("demo.bin", {{"big.raw", zeros}, {"kept.raw", Bytes("kept"), true}});
  // A copy whose central directory claims 256 MiB for the 4000 zeros (a few stored bytes).
  std::vector<uint8_t> forged = testsupport::ReadFile(path);
  for (size_t i = 0; i + 28 < forged.size(); ++i) {
    if (forged[i] == 'P' && forged[i + 1] == 'K' && forged[i + 2] == 1 && forged[i + 3] == 2 && forged[i + 28] == 7) {
      forged[i + 24] = 0, forged[i + 25] = 0, forged[i + 26] = 0, forged[i + 27] = 0x10;
      break;
    }
  }
  ASSERT_TRUE(testsupport::WriteFile(dir_ + "/forged.bin", forged));
  struct Case {
    const char* bound;  // DEMO_MAX_ENTRY_BYTES; null: unset
    std::string archive;
    const char* name;
    bool plausible, extracted;
  } cases[] = {
      {nullptr, path, "big.raw", true, true},
      {"4000", path, "big.raw", true, true},
      {"3999", path, "big.raw", false, false},
      {"3999", path, "kept.raw", true, true},
      {nullptr, dir_ + "/forged.bin", "big.raw", false, false},
      {nullptr, dir_ + "/forged.bin", "kept.raw", true, true},
  };
  for (const Case& c : cases) {
    if (c.bound) setenv("DEMO_MAX_ENTRY_BYTES", c.bound, 1);
    auto archive = ZipArchive::Open(c.archive, kPassword);
    ASSERT_TRUE(archive);
    const auto entry = archive->Find(c.name);
    ASSERT_TRUE(entry) << c.name;
    EXPECT_EQ(ZipArchive::SizesPlausible(*entry), c.plausible) << c.name << " " << (c.bound ? c.bound : "");
    if (entry->uncompressedSize <= 4000) {
      std::vector<uint8_t> data(static_cast<size_t>(entry->uncompressedSize));
      EXPECT_EQ(archive->Extract(*entry, data.data(), data.size()), c.extracted) << c.name;
    }
    unsetenv("DEMO_MAX_ENTRY_BYTES");
  }
}

}  // namespace
