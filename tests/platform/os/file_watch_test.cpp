// Watching the show's files: the record of the files read, the debouncer's quiet on a clock the
// test sets, and the watcher over real folders (inotify queues a change as it is made, so the
// watcher sees it at the next poll without any waiting).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/file_watch.h"
#include "platform/os/paths.h"
#include "tests/support/test_support.h"

namespace {

using Names = std::vector<std::string>;

TEST(ChangeDebouncer, ChangesSettleAfterTheQuiet) {
  struct Step {
    char kind;         // 'n': note name at time; 's': settled at time gives the names listed
    uint32_t time;
    Names names;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"nothing changed", {{'s', 0, {}}, {'s', 10000, {}}}},
      {"one change, due after the quiet",
       {{'n', 1000, {"a"}}, {'s', 1000, {}}, {'s', 1299, {}}, {'s', 1300, {"a"}}, {'s', 5000, {}}}},
      {"steps of one save keep it waiting; each name once, in order",
       {{'n', 0, {"a"}}, {'n', 200, {"b"}}, {'n', 400, {"a"}}, {'s', 650, {}}, {'s', 700, {"a", "b"}}}},
      {"two saves far apart are two reloads",
       {{'n', 0, {"a"}}, {'s', 300, {"a"}}, {'n', 5000, {"a"}}, {'s', 5300, {"a"}}}},
      {"the tick wraps", {{'n', 0xffffff00u, {"a"}}, {'s', 0xffffffffu, {}}, {'s', 0x30u, {"a"}}}},
  };
  for (const Case& c : cases) {
    os::ChangeDebouncer debouncer(300);
    for (const Step& step : c.steps) {
      if (step.kind == 'n') {
        debouncer.Note(step.names[0], step.time);
        EXPECT_TRUE(debouncer.Pending()) << c.what;
      } else {
        EXPECT_EQ(debouncer.Settled(step.time), step.names) << c.what << " at " << step.time;
      }
    }
  }
}

class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    dir_ = testsupport::FreshDir();
    std::filesystem::current_path(dir_);
    os::SetShowFolder(dir_);
  }
  void TearDown() override {
    os::SetShowFolder("");
    std::filesystem::current_path(previous_);
  }
  static bool Read(const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    return os::ReadFile(name, &bytes, &error);
  }
  std::string Absolute(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  std::filesystem::path previous_;
};

// What the show opened for reading, or looked for and did not find, is recorded, once, by
// absolute path; files written are not; a new show folder starts the record again.
TEST_F(FileWatchTest, TheRecordHoldsTheFilesReadSinceTheShowFolderWasSet) {
  ASSERT_TRUE(testsupport::WriteText("data/Pic.png", "p"));
  ASSERT_TRUE(testsupport::WriteText("demo.ini", "s"));
  const uint64_t before = os::FilesReadVersion();
  EXPECT_TRUE(Read("DATA\\pic.png"));
  EXPECT_TRUE(Read("data/../data/Pic.png"));
  EXPECT_TRUE(Read("demo.ini"));
  EXPECT_FALSE(Read("missing.png"));
  std::fclose(os::OpenFile("written.txt", "w"));
  EXPECT_NE(os::FilesReadVersion(), before);
  EXPECT_EQ(os::FilesRead(), (Names{Absolute("data/Pic.png"), Absolute("demo.ini"), Absolute("missing.png")}));

  os::SetShowFolder(dir_);
  EXPECT_TRUE(os::FilesRead().empty());
  os::SetShowFolder("");  // the tools read without a show: nothing is recorded
  EXPECT_TRUE(Read("demo.ini"));
  EXPECT_TRUE(os::FilesRead().empty());
}

// Saves of every kind on a file read are seen; changes to names not read are not. A quiet of 0
// makes each poll settle what the events so far say.
TEST_F(FileWatchTest, SavesOfFilesReadAreSeenOthersAreNot) {
  ASSERT_TRUE(testsupport::WriteText("a.txt", "a"));
  ASSERT_TRUE(testsupport::WriteText("sub/b.txt", "b"));
  ASSERT_TRUE(testsupport::WriteText("c.txt", "c"));
  ASSERT_TRUE(Read("a.txt"));
  ASSERT_TRUE(Read("sub/b.txt"));
  os::FileWatcher watcher(0);
  EXPECT_TRUE(watcher.Poll(0).empty());  // the folders are watched from here on

  struct Case {
    const char* what;
    void (*change)();
    Names changed;
  } cases[] = {
      {"a file not read", [] { testsupport::WriteText("c.txt", "new"); }, {}},
      {"a file written in place", [] { testsupport::WriteText("a.txt", "new"); }, {"a.txt"}},
      {"a temporary file renamed over it",
       [] {
         testsupport::WriteText("sub/b.tmp", "new");
         std::filesystem::rename("sub/b.tmp", "sub/b.txt");
       },
       {"sub/b.txt"}},
      {"deleted and written again",
       [] {
         std::filesystem::remove("a.txt");
         testsupport::WriteText("a.txt", "again");
       },
       {"a.txt"}},
      {"both", [] { testsupport::WriteText("sub/b.txt", "1"); testsupport::WriteText("a.txt", "2"); },
       {"sub/b.txt", "a.txt"}},
  };
  for (const Case& c : cases) {
    c.change();
    Names expected;
    for (const std::string& name : c.changed) expected.push_back(Absolute(name));
    EXPECT_EQ(watcher.Poll(0), expected) << c.what;
    EXPECT_FALSE(watcher.Pending()) << c.what;
  }

  // The next show's record replaces the files watched.
  os::SetShowFolder(dir_);
  ASSERT_TRUE(Read("c.txt"));
  testsupport::WriteText("c.txt", "newer");
  testsupport::WriteText("a.txt", "newer");
  EXPECT_EQ(watcher.Poll(0), Names{Absolute("c.txt")});
}

}  // namespace
