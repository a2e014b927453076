// The packed archive reader: lookups from the end of the file with regard to case, the accessors,
// loading entries of the three methods, and damaged archives (truncated files, records pointing
// outside the file, wrong counts) that load nothing instead of reading outside the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "anim/archive_writer.h"
#include "anim/filesystem.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  return b;
}

// Writes an archive of the entries into a fresh folder and returns its path.
std::string WriteArchive(const std::vector<PackedEntry>& entries, const std::string& file = "test.pak") {
  Bytes archive;
  std::string error;
  EXPECT_TRUE(BuildArchive(entries, archive, error)) << error;
  const std::string path = testsupport::FreshDir() + "/" + file;
  testsupport::WriteFile(path, archive);
  return path;
}

Bytes Loaded(CFileSystem& fs, int32_t n) { return n > 0 ? Bytes(fs.data.get(), fs.data.get() + n) : Bytes{}; }

void PutLe32(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(Archive, LoadsEveryMethod) {
  const Bytes a = Pattern(5000), b = Text("hello, hello, hello world\n"), c = Pattern(70000);
  const std::string path = WriteArchive({PackEntry("a.bin", kMethodStored, a), PackEntry("b.txt", kMethodLzss, b),
                                         PackEntry("c.dat", kMethodLzari, c)});
  CFileSystem fs(path.c_str());
  const int32_t na = fs.Load("a.bin");
  EXPECT_EQ(Loaded(fs, na), a);
  const int32_t nb = fs.Load("b.txt");
  EXPECT_EQ(Loaded(fs, nb), b);
  const int32_t nc = fs.Load("c.dat");
  EXPECT_EQ(Loaded(fs, nc), c);
  EXPECT_EQ(fs.GetCompressionMethod("b.txt"), kMethodLzss);
  EXPECT_EQ(fs.GetCompressionMethod("c.dat"), kMethodLzari);
  EXPECT_EQ(fs.GetOriginalLength("c.dat"), 70000);
  EXPECT_LT(fs.GetLength("c.dat"), 70000);
}

TEST(Archive, LookupRules) {
  const std::string path = WriteArchive({PackEntry("ANIM.EVT", kMethodStored, Text("upper")),
                                         PackEntry("same", kMethodStored, Text("near the end")),
                                         PackEntry("same", kMethodStored, Text("further back"))});
  CFileSystem fs(path.c_str());
  EXPECT_EQ(fs.Search("anim.evt"), 0);  // names compare with regard to case
  EXPECT_EQ(fs.Search("ANIM.EVT"), 5);
  EXPECT_EQ(fs.Search("ANIM.EV"), 0);
  EXPECT_EQ(fs.Search("ANIM.EVT2"), 0);
  const int32_t n = fs.Load("same");
  EXPECT_EQ(Loaded(fs, n), Text("near the end"));
  EXPECT_STREQ(fs.pGetFileName(1), "ANIM.EVT");  // the record directly before the trailer
  EXPECT_STREQ(fs.pGetFileName(3), "same");
  EXPECT_STREQ(fs.pGetFileName(0), "");
  EXPECT_STREQ(fs.pGetFileName(4), "");
}

TEST(Archive, StoredEntrySitsLocationBytesBeforeTheEnd) {
  const Bytes a = Pattern(300);
  const std::string path = WriteArchive({PackEntry("x", kMethodLzss, Pattern(99)), PackEntry("a", kMethodStored, a)});
  CFileSystem fs(path.c_str());
  const Bytes file = testsupport::ReadFile(path);
  const int32_t location = fs.GetLokation("a");
  ASSERT_EQ(fs.GetLength("a"), 300);
  ASSERT_GT(location, 0);
  const size_t start = file.size() - static_cast<size_t>(location);
  EXPECT_EQ(Bytes(file.begin() + static_cast<long>(start), file.begin() + static_cast<long>(start) + 300), a);
}

TEST(Archive, SearchAfterLoadLeavesDataAndAccessorsLeaveTheCurrentRecord) {
  const std::string path =
      WriteArchive({PackEntry("one", kMethodLzari, Pattern(1000)), PackEntry("two", kMethodLzss, Text("second entry"))});
  CFileSystem fs(path.c_str());
  ASSERT_EQ(fs.Load("one"), 1000);
  const uint8_t* before = fs.data.get();
  EXPECT_EQ(fs.Search("one"), 1000);
  EXPECT_EQ(fs.data.get(), before);
  EXPECT_EQ(Loaded(fs, 1000), Pattern(1000));

  ASSERT_EQ(fs.Search("two"), 12);
  // The accessors read another record and a missing one; LoadIn below still reads "two".
  EXPECT_EQ(fs.GetOriginalLength("one"), 1000);
  EXPECT_EQ(fs.GetCompressionMethod("one"), kMethodLzari);
  EXPECT_GT(fs.GetLength("one"), 0);
  EXPECT_GT(fs.GetLokation("one"), fs.GetLength("one"));  // its stored bytes lie before the directory
  EXPECT_EQ(fs.GetOriginalLength("missing"), 0);
  EXPECT_EQ(fs.GetLokation("missing"), 0);
  EXPECT_EQ(fs.GetLength("missing"), 0);
  EXPECT_EQ(fs.GetCompressionMethod("missing"), 0);
  Bytes buffer(12);
  fs.LoadIn(buffer.data());
  EXPECT_EQ(buffer, Text("second entry"));
}

TEST(Archive, MissingEmptyAndCountZero) {
  const std::string dir = testsupport::FreshDir();
  const std::string full = dir + "/full.pak";
  const std::string none = dir + "/none.pak";
  Bytes archive;
  std::string error;
  ASSERT_TRUE(BuildArchive({PackEntry("e", kMethodStored, Text("entry")), PackEntry("empty", kMethodLzss, {})}, archive,
                           error));
  testsupport::WriteFile(full, archive);
  ASSERT_TRUE(BuildArchive({}, archive, error));
  testsupport::WriteFile(none, archive);

  CFileSystem fs(full.c_str());
  ASSERT_EQ(fs.Load("e"), 5);
  const uint8_t* before = fs.data.get();
  EXPECT_EQ(fs.Load("empty"), 0);  // an empty entry cannot be loaded
  EXPECT_EQ(fs.Load("nothing"), 0);
  fs.Select(none.c_str());
  EXPECT_EQ(fs.Load("e"), 0);
  EXPECT_STREQ(fs.pGetFileName(1), "");
  fs.Select((dir + "/absent.pak").c_str());
  EXPECT_EQ(fs.Load("e"), 0);
  EXPECT_EQ(fs.Search("e"), 0);
  EXPECT_EQ(fs.GetLength("e"), 0);
  EXPECT_EQ(fs.GetCompressionMethod("e"), 0);
  EXPECT_STREQ(fs.pGetFileName(1), "");
  EXPECT_TRUE(fs.ReadDirectory().empty());
  EXPECT_EQ(fs.data.get(), before);
  EXPECT_EQ(Loaded(fs, 5), Text("entry"));
}

// The directory is kept between operations only while the file behind the path is the same: an
// archive rewritten in place, or replaced by another file under the same name, is read anew.
TEST(Archive, AChangedFileIsReadAgain) {
  const std::string path = WriteArchive({PackEntry("one", kMethodStored, Text("first"))});
  CFileSystem fs(path.c_str());
  ASSERT_EQ(fs.Load("one"), 5);
  Bytes archive;
  std::string error;
  ASSERT_TRUE(BuildArchive({PackEntry("one", kMethodLzss, Text("rewritten")), PackEntry("two", kMethodStored, Text("2"))},
                           archive, error));
  testsupport::WriteFile(path, archive);  // in place: the same file, new contents
  EXPECT_EQ(Loaded(fs, fs.Load("one")), Text("rewritten"));
  EXPECT_STREQ(fs.pGetFileName(2), "two");
  ASSERT_TRUE(BuildArchive({PackEntry("three", kMethodStored, Text("3"))}, archive, error));
  const std::string other = path + ".new";
  testsupport::WriteFile(other, archive);
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);  // another file under the name
  EXPECT_EQ(fs.Load("one"), 0);
  EXPECT_EQ(Loaded(fs, fs.Load("three")), Text("3"));
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_TRUE(fs.ReadDirectory().empty());
}

TEST(Archive, ArchivePathIsResolvedWithoutRegardToCase) {
  const std::string path = WriteArchive({PackEntry("anim.evt", kMethodStored, Text("evt"))}, "Anim.PAK");
  const std::string dir = path.substr(0, path.rfind('/'));
  CFileSystem fs((dir + "\\anim.pak").c_str());
  EXPECT_EQ(fs.Search("anim.evt"), 3);
}

// Damaged directories: each case patches one field of the archive and expects the entry to load
// nothing (or only what fits) without reading outside the file or writing outside the buffer.
TEST(DamagedArchive, RecordsAndCounts) {
  const Bytes entry = Pattern(2000);
  Bytes good;
  std::string error;
  ASSERT_TRUE(BuildArchive({PackEntry("e", kMethodLzss, entry)}, good, error));
  const size_t record = good.size() - kArchiveTrailerSize - kArchiveRecordSize;
  const size_t count = good.size() - 4;
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
    int32_t expected;  // result of Load
  };
  const Case cases[] = {
      {"location beyond the start of the file", record + 13, static_cast<int32_t>(good.size()) + 1, 0},
      {"location zero", record + 13, 0, 0},
      {"negative location", record + 13, -5, 0},
      {"length running past the end of the file", record + 17, static_cast<int32_t>(good.size()) + 1, 0},
      {"negative length", record + 17, -1, 0},
      {"negative unpacked length", record + 21, -2000, 0},
      {"unknown method", record + 25, 7, 0},
      {"count larger than the file holds", count, 1000000, 2000},
      {"negative count", count, -3, 0},
      {"count zero", count, 0, 0},
      {"unpacked length smaller than the stream decodes to", record + 21, 100, 100},
      {"unpacked length larger than the stream decodes to", record + 21, 2500, 2500},
      {"unpacked length no stream of this size can produce", record + 21, 1 << 30, 0},
  };
  const std::string dir = testsupport::FreshDir();
  for (const Case& c : cases) {
    Bytes damaged = good;
    if (c.at == record + 25) {
      damaged[c.at] = static_cast<uint8_t>(c.value);
      damaged[c.at + 1] = 0;
    } else {
      PutLe32(damaged, c.at, c.value);
    }
    const std::string path = dir + "/damaged.pak";
    testsupport::WriteFile(path, damaged);
    CFileSystem fs(path.c_str());
    const int32_t n = fs.Load("e");
    EXPECT_EQ(n, c.expected) << c.what;
    if (n > 0) {
      const Bytes got = Loaded(fs, n);
      const size_t same = std::min<size_t>(static_cast<size_t>(n), entry.size());
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(same), entry.begin())) << c.what;
      // What the stream cannot fill is cleared, never left as whatever the heap held.
      EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(same), got.end(), [](uint8_t b) { return b == 0; }))
          << c.what;
    }
  }
}

TEST(DamagedArchive, UnpackedLengthMustFitTheStoredBytes) {
  const std::string path = WriteArchive({PackEntry("s", kMethodStored, Pattern(100)), PackEntry("a", kMethodLzari, Pattern(900))});
  Bytes file = testsupport::ReadFile(path);
  // Record 0 describes "s", record 1 "a"; raise each unpacked length by one.
  for (size_t record : {size_t{0}, size_t{1}}) {
    const size_t at = file.size() - kArchiveTrailerSize - kArchiveRecordSize * (record + 1) + 21;
    Bytes damaged = file;
    PutLe32(damaged, at, record == 0 ? 101 : 901);  // past the stored bytes / past the LZARI header's length
    testsupport::WriteFile(path, damaged);
    CFileSystem fs(path.c_str());
    EXPECT_EQ(fs.Load(record == 0 ? "s" : "a"), 0) << record;
  }
}

// An entry may not claim far more bytes than its stored bytes can give, so a damaged record cannot
// make a load allocate a huge buffer: LZARI gives at most 2048 bytes per stored byte (the format's
// own limit is about 576: its likeliest symbol costs at least 1/72 bit), LZSS at most 144 per 17.
TEST(DamagedArchive, ClaimsBeyondTheFormatsRatioAreRefused) {
  const std::string path = WriteArchive({PackEntry("z", kMethodLzss, Bytes(1000, 0)), PackEntry("a", kMethodLzari, Bytes(1000, 0))});
  const Bytes file = testsupport::ReadFile(path);
  for (size_t record : {size_t{0}, size_t{1}}) {
    const size_t at = file.size() - kArchiveTrailerSize - kArchiveRecordSize * (record + 1);
    Bytes damaged = file;
    const int32_t claim = 100'000'000;
    PutLe32(damaged, at + 21, claim);
    if (record == 1) {  // the LZARI header says the same, most significant byte first
      const size_t start = file.size() - static_cast<size_t>(damaged[at + 13] | damaged[at + 14] << 8);
      for (int i = 0; i < 4; ++i) damaged[start + i] = static_cast<uint8_t>(claim >> (24 - 8 * i));
    }
    testsupport::WriteFile(path, damaged);
    CFileSystem fs(path.c_str());
    EXPECT_EQ(fs.Load(record == 0 ? "z" : "a"), 0) << record;
    EXPECT_EQ(fs.data, nullptr) << record;
  }
}

TEST(DamagedArchive, TruncatedFiles) {
  Bytes good;
  std::string error;
  ASSERT_TRUE(BuildArchive({PackEntry("a", kMethodLzari, Pattern(3000)), PackEntry("b", kMethodStored, Pattern(40))},
                           good, error));
  const std::string path = testsupport::FreshDir() + "/cut.pak";
  for (size_t keep : {size_t{0}, size_t{5}, size_t{13}, size_t{14}, size_t{40}, good.size() / 2, good.size() - 1}) {
    testsupport::WriteFile(path, Bytes(good.begin(), good.begin() + static_cast<long>(keep)));
    CFileSystem fs(path.c_str());
    EXPECT_EQ(fs.Load("a"), 0) << keep;
    EXPECT_EQ(fs.Load("b"), 0) << keep;
    EXPECT_STREQ(fs.pGetFileName(1), "") << keep;
  }
  // Cutting bytes from the front leaves the directory readable; entries now point outside the file.
  testsupport::WriteFile(path, Bytes(good.begin() + 200, good.end()));
  CFileSystem fs(path.c_str());
  EXPECT_EQ(fs.Load("a"), 0);
  EXPECT_EQ(fs.Load("b"), 40);
}

// Random damage anywhere in an archive. An entry whose stored bytes and record escape the damage,
// with the record count and the other records' names, loads whole. Any other load either gives
// nothing, leaving the entry loaded before in place, or follows the record it found: a record
// inside the file whose unpacked length it returns, a stored entry being exactly the file's bytes.
TEST(DamagedArchive, RandomDamage) {
  const char* const names[] = {"s", "l", "a"};
  const Bytes entries[] = {Pattern(300), Pattern(3000), Pattern(3000)};
  Bytes good;
  std::string error;
  ASSERT_TRUE(BuildArchive({PackEntry(names[0], kMethodStored, entries[0]), PackEntry(names[1], kMethodLzss, entries[1]),
                            PackEntry(names[2], kMethodLzari, entries[2])},
                           good, error));
  const std::string path = testsupport::FreshDir() + "/random.pak";
  testsupport::WriteFile(path, good);
  // Where each entry's stored bytes and record lie (record i describes entry i).
  const size_t size = good.size();
  const size_t countAt = size - kArchiveTrailerSize + 10;
  struct Place {
    size_t stored, length, record;
  } places[3];
  {
    CFileSystem clean(path.c_str());
    for (size_t i = 0; i < 3; ++i)
      places[i] = {size - static_cast<size_t>(clean.GetLokation(names[i])), static_cast<size_t>(clean.GetLength(names[i])),
                   size - kArchiveTrailerSize - kArchiveRecordSize * (i + 1)};
  }

  uint32_t seed = 77;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  int whole = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes damaged = good;
    std::vector<size_t> hits;
    // Damage mostly the directory and trailer, sometimes the entry data.
    for (int k = 0; k < 4; ++k) {
      const size_t tail = kArchiveTrailerSize + kArchiveRecordSize * 3;
      const size_t at = next() % 4 ? size - 1 - next() % tail : next() % size;
      damaged[at] = static_cast<uint8_t>(next());
      hits.push_back(at);
    }
    const auto hit = [&hits](size_t from, size_t n) {
      return std::any_of(hits.begin(), hits.end(), [&](size_t at) { return at >= from && at < from + n; });
    };
    testsupport::WriteFile(path, damaged);
    CFileSystem fs(path.c_str());
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", entry " << names[i]);
      bool intact = !hit(places[i].stored, places[i].length) && !hit(places[i].record, kArchiveRecordSize) &&
                    !hit(countAt, 4);
      for (size_t j = 0; j < 3; ++j) intact &= j == i || !hit(places[j].record, kArchiveNameSize);
      const uint8_t* before = fs.data.get();
      const int32_t n = fs.Load(names[i]);
      if (intact) {
        EXPECT_EQ(Loaded(fs, n), entries[i]);
        ++whole;
      } else if (n == 0) {
        EXPECT_EQ(fs.data.get(), before);
        ++refused;
      } else {
        EXPECT_EQ(n, fs.GetOriginalLength(names[i]));
        const int64_t location = fs.GetLokation(names[i]), length = fs.GetLength(names[i]);
        EXPECT_LE(location, static_cast<int64_t>(size));
        EXPECT_LE(length, location);
        if (fs.GetCompressionMethod(names[i]) == kMethodStored) {
          const auto from = damaged.end() - location;
          EXPECT_EQ(Loaded(fs, n), Bytes(from, from + n));
        }
      }
      EXPECT_LE(std::strlen(fs.pGetFileName(static_cast<int32_t>(next() % 5))), size_t{kArchiveNameSize});
    }
  }
  // The damage left some entries whole and made some loads refuse.
  EXPECT_GT(whole, 0);
  EXPECT_GT(refused, 0);
}

TEST(ArchiveWriter, RefusesBadNames) {
  Bytes archive;
  std::string error;
  EXPECT_FALSE(BuildArchive({PackEntry("thirteen.char", kMethodStored, Text("x"))}, archive, error));
  EXPECT_NE(error.find("thirteen.char"), std::string::npos);
  EXPECT_FALSE(BuildArchive({PackEntry("", kMethodStored, Text("x"))}, archive, error));
  EXPECT_TRUE(BuildArchive({PackEntry("twelve.chars", kMethodStored, Text("x"))}, archive, error));
}

}  // namespace
