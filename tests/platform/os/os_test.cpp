// Path resolution, whole-file reads, the message queue and quit request, headless message boxes, password settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "platform/os/paths.h"
#include "platform/os/report.h"
#include "platform/os/settings.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_support.h"

namespace {

// The missing-file case shows that a name that does not exist comes back with its backslashes
// turned to slashes but its folders not respelled: "data" stays lowercase although "Data" exists.
TEST(ResolvePath, BackslashesAndCaseAreForgiven) {
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(testsupport::WriteText(dir + "/Data/Scenes/Intro.SCN", "x"));
  ASSERT_TRUE(testsupport::WriteText(dir + "/data2/exact.txt", "x"));
  struct Case {
    std::string written;
    std::string expected;
  } cases[] = {
      {dir + "/data2/exact.txt", dir + "/data2/exact.txt"},
      {dir + "\\data2\\exact.txt", dir + "/data2/exact.txt"},
      {dir + "\\DATA\\scenes\\intro.scn", dir + "/Data/Scenes/Intro.SCN"},
      {dir + "/data/SCENES/INTRO.scn", dir + "/Data/Scenes/Intro.SCN"},
      {dir + "\\data\\missing.scn", dir + "/data/missing.scn"},
  };
  // Streaming c.written names the failing case, since one loop checks all five.
  for (const Case& c : cases) EXPECT_EQ(os::ResolvePath(c.written), c.expected) << c.written;
}

TEST(ResolvePath, RelativeNamesResolveFromTheCurrentDirectory) {
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(testsupport::WriteText(dir + "/Demo.INI", "<END> 5"));
  const auto previous = std::filesystem::current_path();
  // This changes the whole process's current directory; it is put back at the end, and because
  // only EXPECT checks come between, that restore always runs.
  std::filesystem::current_path(dir);
  // A relative name resolves to a relative result: the on-disk spelling "Demo.INI" with no
  // directory prefix.
  EXPECT_EQ(os::ResolvePath("demo.ini"), "Demo.INI");
  FILE* f = os::OpenFile("DEMO.ini", "r");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  EXPECT_EQ(os::OpenFile("nothere.ini", "r"), nullptr);
  std::filesystem::current_path(previous);
}

TEST(Messages, QueuedMessagesComeBeforeTheQuitRequest) {
  os::ResetMessages();
  os::PostMessage({os::MessageType::KeyDown, os::VK_F4, 0});
  // The quit request is posted between the two keys, yet both keys are delivered first; Quit comes
  // out only once the queue is empty.
  os::PostQuitMessage(0);
  os::PostMessage({os::MessageType::KeyDown, os::VK_ESCAPE, 0});
  EXPECT_TRUE(os::QuitPending());
  os::Message m;
  ASSERT_TRUE(os::PeekMessage(&m));
  EXPECT_EQ(m.wparam, os::VK_F4);
  ASSERT_TRUE(os::PeekMessage(&m));
  EXPECT_EQ(m.wparam, os::VK_ESCAPE);
  ASSERT_TRUE(os::PeekMessage(&m));
  EXPECT_EQ(m.type, os::MessageType::Quit);
  EXPECT_FALSE(os::PeekMessage(&m));
  // Taking the Quit message out clears the pending flag.
  EXPECT_FALSE(os::QuitPending());
}

TEST(Messages, PumpFeedsTheQueue) {
  os::ResetMessages();
  int pumped = 0;
  // The pump posts only on its first call; PeekMessage runs it again, and without the counter
  // guard the second PeekMessage would find a message too.
  os::SetEventPump([&] {
    if (pumped++ == 0) os::PostMessage({os::MessageType::Destroy, 0, 0});
  });
  os::Message m;
  ASSERT_TRUE(os::PeekMessage(&m));
  EXPECT_EQ(m.type, os::MessageType::Destroy);
  EXPECT_FALSE(os::PeekMessage(&m));
  // This drops the pump so a later PeekMessage cannot call a lambda that refers to this test's
  // local counter after it is gone.
  os::SetEventPump(nullptr);
}

TEST(Dialogs, HeadlessBoxesAreOneLineAndRecorded) {
  os::SetHeadlessMessages(true);
  // The shown-box record is cleared so the size check counts only this box.
  os::ClearShownBoxes();
  testsupport::StderrCapture stderrCapture;
  os::MessageBox("ERROR! Brak pliku demo.ini!", "ERROR");
  // A headless box becomes one "caption: text" line on stderr.
  EXPECT_EQ(stderrCapture.Take(), "ERROR: ERROR! Brak pliku demo.ini!\n");
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].caption, "ERROR");
}

TEST(Settings, PasswordsComeFromTheEnvironmentOrDefaults) {
  // Both variables are unset so the defaults apply; setting one afterwards changes the next
  // result, so the environment is read on each call.
  unsetenv("DEMO_ARCHIVE_PASSWORD");
  unsetenv("DEMO_WIDGET_PASSWORD");
  EXPECT_EQ(os::ArchivePassword(), "q7ubexo");
  EXPECT_EQ(os::WidgetPassword(), "tuvbeks9ral");
  setenv("DEMO_ARCHIVE_PASSWORD", "other", 1);
  EXPECT_EQ(os::ArchivePassword(), "other");
  unsetenv("DEMO_ARCHIVE_PASSWORD");
}

TEST(Settings, BoundsComeFromTheEnvironmentOrDefaults) {
  struct Case {
    const char* value;  // null: unset
    uint64_t expected;
  } cases[] = {{nullptr, uint64_t{64} << 20}, {"", uint64_t{64} << 20}, {"0", uint64_t{64} << 20},
               {"-5", uint64_t{64} << 20},    {"12x", uint64_t{64} << 20}, {"1000", 1000},
               {"99999999999999999999", uint64_t{1} << 29}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("DEMO_MAX_IMAGE_PIXELS", c.value, 1);
    else
      unsetenv("DEMO_MAX_IMAGE_PIXELS");
    EXPECT_EQ(os::MaxImagePixels(), c.expected) << (c.value ? c.value : "unset");
  }
  unsetenv("DEMO_MAX_IMAGE_PIXELS");
  // These bounds are read with their variables unset, so only their defaults are checked.
  EXPECT_EQ(os::MaxEntryBytes(), uint64_t{128} << 20);
  EXPECT_EQ(os::MaxScreenPixels(), uint64_t{16} << 20);
  EXPECT_EQ(os::MaxBlurCount(), 64);
  EXPECT_EQ(os::MaxTextureBytes(), uint64_t{384} << 20);
}

// Whole-file reads: folders, devices, oversized and missing files fail with a reason and no bytes;
// all but the missing file also say so on stderr, naming the file.
TEST(ReadFile, OnlyRegularFilesWithinTheBound) {
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(testsupport::WriteText(dir + "/Small.txt", "hello"));
  ASSERT_TRUE(testsupport::WriteText(dir + "/empty.txt", ""));
  std::filesystem::create_directories(dir + "/folder.png");
  // A FIFO with no writer: an open that waits for one would never return.
  ASSERT_EQ(mkfifo((dir + "/pipe.mp3").c_str(), 0600), 0);
  // A link to /dev/zero checks that the link is followed and judged by its target.
  std::filesystem::create_symlink("/dev/zero", dir + "/zero.vsh");
  struct Case {
    std::string name;
    uint64_t limit;
    bool ok;
    std::string error;
  } cases[] = {
      {dir + "\\small.TXT", 100, true, ""},
      {dir + "/empty.txt", 100, true, ""},
      {dir + "/small.txt", 5, true, ""},
      {dir + "/small.txt", 4, false, "is larger than 4 bytes"},
      {dir + "/folder.png", 100, false, "is a folder, not a file"},
      {"/dev/zero", 100, false, "is not a regular file"},
      {dir + "/zero.vsh", 100, false, "is not a regular file"},
      {dir + "/pipe.mp3", 100, false, "is not a regular file"},
      {dir + "/missing.txt", 100, false, "not found"},
  };
  for (const Case& c : cases) {
    // Starting with three bytes shows that a failure empties the buffer and a success replaces its
    // contents.
    std::vector<uint8_t> bytes{1, 2, 3};
    std::string error;
    testsupport::StderrCapture stderrCapture;
    EXPECT_EQ(os::ReadFile(c.name, &bytes, &error, c.limit), c.ok) << c.name;
    const std::string said = stderrCapture.Take();
    if (c.ok) {
      // Only the "small" cases hold "hello"; the empty file yields no bytes.
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.name.find("small") != std::string::npos ? "hello" : "");
      EXPECT_EQ(said, "");
    } else {
      EXPECT_TRUE(bytes.empty()) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
      // Why a file that exists is refused is noted for the line that reports it, not printed.
      EXPECT_EQ(said, "");
      // For a file that exists, the refusal reason is kept for RefusalOf; a missing file leaves it
      // empty.
      EXPECT_EQ(os::RefusalOf(c.name), c.error == "not found" ? "" : c.error) << c.name;
    }
    // Opening for reading keeps the same rule: only regular files open, and the open never waits.
    testsupport::StderrCapture quiet;
    FILE* file = os::OpenFile(c.name, "rb");
    quiet.Take();
    // An oversized file still opens, because OpenFile applies no byte limit; rfind with position 0
    // is a prefix test.
    EXPECT_EQ(file != nullptr, c.ok || c.error.rfind("is larger", 0) == 0) << c.name;
    if (file) std::fclose(file);
  }
}

// The show folder: names that lead outside it, as written or through a link, are refused like
// missing files (nothing said here; the script's diagnostics say it); names inside it, `..` that
// stays inside included, are read. DEMO_ALLOW_OUTSIDE=1 lets every name through.
TEST(ReadFile, NamesOutsideTheShowFolderAreRefused) {
  const std::string parent = testsupport::FreshDir();
  const std::string show = parent + "/show";
  ASSERT_TRUE(testsupport::WriteText(show + "/data/in.txt", "in"));
  ASSERT_TRUE(testsupport::WriteText(parent + "/outside.txt", "out"));
  // This link inside the show folder points at its parent, so "data/up/outside.txt" leads outside
  // through a link.
  std::filesystem::create_symlink(parent, show + "/data/up");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(show);
  os::SetShowFolder(show);
  struct Case {
    std::string name;
    bool inside;
  } cases[] = {
      {"data\\IN.txt", true},          {"data/../data/in.txt", true}, {show + "/data/in.txt", true},
      {"..\\outside.txt", false},      {parent + "/outside.txt", false}, {"data/up/outside.txt", false},
      {"/etc/hostname", false},         {"data/../../show/data/in.txt", true},
  };
  // The empty value stands for the override being off; only "1" turns it on.
  for (const char* allow : {"", "1"}) {
    setenv("DEMO_ALLOW_OUTSIDE", allow, 1);
    const bool allowed = std::string(allow) == "1";
    for (const Case& c : cases) {
      std::vector<uint8_t> bytes;
      std::string error;
      testsupport::StderrCapture stderrCapture;
      const bool read = os::ReadFile(c.name, &bytes, &error);
      EXPECT_EQ(stderrCapture.Take(), "") << c.name;
      EXPECT_EQ(os::OutsideShowFolder(c.name), !c.inside && !allowed) << c.name << " allow=" << allow;
      if (c.inside || allowed) {
        // /etc/hostname may not exist on the machine running the test, so its read may fail even
        // when it is allowed.
        EXPECT_TRUE(read || c.name == "/etc/hostname") << c.name << " " << error;
      } else {
        EXPECT_FALSE(read) << c.name;
        EXPECT_EQ(error, "is outside the show folder") << c.name;
        // IsRegularFile and OpenFile refuse outside names the same way ReadFile does.
        EXPECT_FALSE(os::IsRegularFile(c.name)) << c.name;
        EXPECT_EQ(os::OpenFile(c.name, "rb"), nullptr) << c.name;
      }
    }
  }
  unsetenv("DEMO_ALLOW_OUTSIDE");
  // Without a show folder (the tools) every name is read.
  os::SetShowFolder("");
  EXPECT_FALSE(os::OutsideShowFolder(parent + "/outside.txt"));
  // The directory set for this test is restored so later tests see the original current directory.
  std::filesystem::current_path(previous);
}

}  // namespace
