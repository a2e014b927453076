// demo-pack end to end: create, list, extract and anim through the packer's command runner, the
// archives it writes read back by the archive reader and the event table, and its exit statuses
// and messages for bad arguments and bad files. One case runs the real program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "anim/event_format.h"
#include "anim/filesystem.h"
#include "apps/pack/command_line.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What one call of the command runner left behind: its exit status and the full text it wrote to
// its output and error streams, so the tests can check messages without starting a process.
struct Result {
  int status;
  std::string out, err;
};

// Runs PackMain in this process with string streams in place of the console; args starts with the
// command itself and has no program name, which is why an empty list gives "a command is needed"
// and {"pack"} an unknown command.
Result Pack(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = PackMain(args, out, err);
  return {status, out.str(), err.str()};
}

// Deterministic bytes that change only every seventh index and repeat with period three, so they
// compress well. Example with seed 1: indexes 0 to 6 give 1,2,3,1,2,3,1 and index 7 gives (1+1)*2
// = 4. TheProgramRuns rebuilds Sample(5000, 1) to compare against, which relies on equal arguments
// giving equal bytes.
Bytes Sample(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 7 + seed) * (i % 3 + 1));
  return b;
}

// Each test gets a fresh folder holding a compressible 5000-byte file, a two-byte text and an
// empty file, so every method meets a large, a tiny and a zero-length entry.
class PackTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testsupport::FreshDir();
    testsupport::WriteFile(dir + "/one.bin", Sample(5000, 1));
    testsupport::WriteFile(dir + "/two.txt", Bytes{'h', 'i'});
    testsupport::WriteFile(dir + "/empty", {});
  }
  // Entries are named by the bare file name, so list shows "one.bin", not this joined path.
  std::string P(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
};

TEST_F(PackTool, CreateListExtractEveryMethod) {
  for (const char* method : {"stored", "lzss", "lzari"}) {
    const std::string archive = P(std::string(method) + ".pak");
    // The files are listed in this order and the list output below is read back in the same order.
    Result r = Pack({"create", archive, "--method", method, P("one.bin"), P("two.txt"), P("empty")});
    ASSERT_EQ(r.status, 0) << r.err;

    r = Pack({"list", archive});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each list line is read as four whitespace-separated fields: name, method, stored length,
    // unpacked size; the stored length must agree with what the archive reader reports.
    std::istringstream lines(r.out);
    std::string name, shown;
    long length = 0, unpacked = 0;
    ASSERT_TRUE(lines >> name >> shown >> length >> unpacked);
    EXPECT_EQ(name, "one.bin");
    EXPECT_EQ(shown, method);
    EXPECT_EQ(unpacked, 5000);
    EXPECT_EQ(length, CFileSystem(archive.c_str()).GetLength("one.bin"));
    ASSERT_TRUE(lines >> name >> shown >> length >> unpacked);
    EXPECT_EQ(name, "two.txt");
    ASSERT_TRUE(lines >> name >> shown >> length >> unpacked);
    EXPECT_EQ(name, "empty");
    EXPECT_EQ(unpacked, 0);
    // Exactly three entries: a fourth read must fail.
    EXPECT_FALSE(lines >> name);

    for (const char* entry : {"one.bin", "two.txt", "empty"}) {
      const std::string out = P(std::string("out.") + entry);
      r = Pack({"extract", archive, entry, out});
      EXPECT_EQ(r.status, 0) << r.err;
      // The empty entry must extract to an empty file too.
      EXPECT_EQ(testsupport::ReadFile(out), testsupport::ReadFile(P(entry))) << method << " " << entry;
    }
  }
}

TEST_F(PackTool, AnimArchiveLoadsAsAnEventTable) {
  const std::string ev2 =
      "<EV2>\nVERSION\n2\n\nFRAMES\n2\n\nEVENTS\n1\n\nEVENT\nNAME\nwalk\nFRAMECOUNT\n3\nTABLE\n0 10 20\n1 30 40\n0 50 "
      "60\n</EV2>\n";
  testsupport::WriteText(P("anim.ev2"), ev2);
  // The event text is followed by the images in command-line order, which become anim.000 and
  // anim.001 at entry positions 2 and 3; anim.001 is two.txt, hence its length 2 and first byte
  // 'h'.
  const Result r = Pack({"anim", P("walk.pak"), P("anim.ev2"), P("one.bin"), P("two.txt")});
  ASSERT_EQ(r.status, 0) << r.err;

  CFileSystem archive(P("walk.pak").c_str());
  EXPECT_STREQ(archive.pGetFileName(1), "anim.evt");
  EXPECT_STREQ(archive.pGetFileName(2), "anim.000");
  EXPECT_STREQ(archive.pGetFileName(3), "anim.001");
  ASSERT_EQ(archive.Load("anim.001"), 2);
  EXPECT_EQ(archive.data[0], 'h');
  const int32_t n = archive.Load("anim.evt");
  EventTableRecord expected;
  std::string error;
  ASSERT_TRUE(ReadEventText(ev2, expected, error));
  // The stored anim.evt is the binary table the event writer makes from the same text, not the
  // text itself.
  EXPECT_EQ(Bytes(archive.data.get(), archive.data.get() + n), WriteEventTable(expected));
}

// Exit status 2 with a line saying what is wrong for bad arguments; 1 with a message naming the file for
// files that cannot be read or are not in their format.
TEST_F(PackTool, ErrorsAndExitStatuses) {
  testsupport::WriteFile(P("long_name_file.bin"), Bytes{1});
  testsupport::WriteFile(P("not.pak"), Bytes{1, 2, 3});
  testsupport::WriteText(P("bad.ev2"), "<EV2>\nVERSION\n2\nFRAMES\n1\nEVENTS\n0\n</EV2>\n");
  testsupport::WriteText(P("wrong.ev2"), "<EV2>\nVERSION\n2\nFRAMES\nmany\n");
  // A good archive first, so the extract cases fail on their arguments or entry name rather than
  // on the file.
  ASSERT_EQ(Pack({"create", P("ok.pak"), P("two.txt")}).status, 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{}, 2, "demo-pack: a command is needed: create, list, extract or anim (see --help)\n"},
      {{"pack"}, 2, "unknown command \"pack\""},
      {{"create", P("x.pak")}, 2, "create needs an archive and at least one file"},
      {{"create", P("x.pak"), "--method", "zip", P("one.bin")}, 2, "unknown method \"zip\""},
      {{"create", P("x.pak"), P("one.bin"), "--method"}, 2, "--method needs a value"},
      {{"create", P("x.pak"), "--fast", P("one.bin")}, 2, "unknown option --fast"},
      {{"list"}, 2, "list needs exactly one archive"},
      {{"extract", P("ok.pak"), "two.txt"}, 2, "extract needs an archive, an entry name and an output file"},
      {{"create", P("x.pak"), P("long_name_file.bin")}, 1, "long_name_file.bin: the entry name"},
      {{"create", P("x.pak"), P("missing.bin")}, 1, "missing.bin: cannot be read"},
      {{"create", P("x.pak"), P("one.bin"), P("one.bin")}, 1, "one.bin: two files"},
      {{"create", P("nofolder/x.pak"), P("one.bin")}, 1, "x.pak: cannot be written"},
      {{"list", P("missing.pak")}, 1, "missing.pak: cannot be read"},
      {{"list", P("not.pak")}, 1, "not.pak: is not a packed archive"},
      {{"list", P("one.bin")}, 1, "one.bin: is not a packed archive"},
      {{"extract", P("ok.pak"), "TWO.TXT", P("o")}, 1, "ok.pak: has no entry \"TWO.TXT\""},
      {{"anim", P("a.pak"), P("bad.ev2"), P("one.bin"), P("two.txt")}, 1, "bad.ev2: FRAMES gives 1 frame images but 2"},
      {{"anim", P("a.pak"), P("wrong.ev2"), P("one.bin")}, 1, "wrong.ev2: line 5: the image count"},
      {{"anim", P("a.pak"), P("missing.ev2")}, 1, "missing.ev2: cannot be read"},
      {{"anim", P("a.pak"), P("bad.ev2"), P("missing.png")}, 1, "missing.png: cannot be read"},
  };
  // Only a telling part of each message is given; it must appear somewhere in err.
  for (const auto& c : cases) {
    const Result r = Pack(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << "\n" << r.err;
  }
  // x.pak is the target of every failing create, so after all of them it must be absent or empty.
  EXPECT_FALSE(testsupport::ReadFile(P("x.pak")).size() > 0);  // nothing half-written
}

// An event text is held to a table within DEMO_MAX_ENTRY_BYTES (each line may be a 525-byte
// frame) and refused in one line before it is parsed; a text inside the bound packs.
TEST_F(PackTool, AnimRefusesAnEventTextPastTheEntryBound) {
  // Non-empty lines are the 13 header lines, one "0 1 2" per frame and </EV2>: text(10) has 24 and
  // text(11) has 25; the blank lines are not counted.
  auto text = [](int frames) {
    std::string t = "<EV2>\nVERSION\n2\nFRAMES\n1\nEVENTS\n1\nEVENT\nNAME\nrun\nFRAMECOUNT\n" +
                    std::to_string(frames) + "\nTABLE\n";
    for (int i = 0; i < frames; ++i) t += "0 1 2\n\n";
    return t + "</EV2>\n";
  };
  testsupport::WriteText(P("small.ev2"), text(10));  // 24 non-empty lines
  testsupport::WriteText(P("large.ev2"), text(11));
  // 24 frames of 525 bytes gives the 12600-byte bound, so 24 lines fit and 25 are refused; the
  // variable is cleared straight after both runs so later tests see the default bound.
  setenv("DEMO_MAX_ENTRY_BYTES", std::to_string(24 * kEventFrameSize).c_str(), 1);
  const Result small = Pack({"anim", P("s.pak"), P("small.ev2"), P("two.txt")});
  const Result large = Pack({"anim", P("l.pak"), P("large.ev2"), P("two.txt")});
  unsetenv("DEMO_MAX_ENTRY_BYTES");
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(large.status, 1);
  EXPECT_EQ(large.err, "demo-pack: " + P("large.ev2") +
                           ": has 25 lines; an event table of more than 24 frames would pass "
                           "DEMO_MAX_ENTRY_BYTES (12600 bytes)\n");
  // The refused archive is not written at all.
  EXPECT_TRUE(testsupport::ReadFile(P("l.pak")).empty());
}

// Runs the built program through the shell with its errors discarded; system returns a wait
// status, so WEXITSTATUS extracts the exit code, while the raw status equals 0 only when the exit
// code is 0.
TEST_F(PackTool, TheProgramRuns) {
  const std::string program = DEMO_PACK_PROGRAM;
  EXPECT_EQ(std::system((program + " create " + P("p.pak") + " " + P("one.bin") + " 2>/dev/null").c_str()), 0);
  EXPECT_EQ(std::system((program + " extract " + P("p.pak") + " one.bin " + P("back") + " 2>/dev/null").c_str()), 0);
  EXPECT_EQ(testsupport::ReadFile(P("back")), Sample(5000, 1));
  EXPECT_EQ(WEXITSTATUS(std::system((program + " list " + P("none.pak") + " 2>/dev/null").c_str())), 1);
  EXPECT_EQ(WEXITSTATUS(std::system((program + " 2>/dev/null").c_str())), 2);
}

}  // namespace
