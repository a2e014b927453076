// Path resolution, the message queue and quit request, headless message boxes, password settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "tests/support/test_support.h"

namespace {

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
  for (const Case& c : cases) EXPECT_EQ(os::ResolvePath(c.written), c.expected) << c.written;
}

TEST(ResolvePath, RelativeNamesResolveFromTheCurrentDirectory) {
  const std::string dir = testsupport::FreshDir();
  ASSERT_TRUE(testsupport::WriteText(dir + "/Demo.INI", "<END> 5"));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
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
  EXPECT_FALSE(os::QuitPending());
}

TEST(Messages, PumpFeedsTheQueue) {
  os::ResetMessages();
  int pumped = 0;
  os::SetEventPump([&] {
    if (pumped++ == 0) os::PostMessage({os::MessageType::Destroy, 0, 0});
  });
  os::Message m;
  ASSERT_TRUE(os::PeekMessage(&m));
  EXPECT_EQ(m.type, os::MessageType::Destroy);
  EXPECT_FALSE(os::PeekMessage(&m));
  os::SetEventPump(nullptr);
}

TEST(Dialogs, HeadlessBoxesAreOneLineAndRecorded) {
  os::SetHeadlessMessages(true);
  os::ClearShownBoxes();
  testing::internal::CaptureStderr();
  os::MessageBox("ERROR! Brak pliku demo.ini!", "ERROR");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: ERROR! Brak pliku demo.ini!\n");
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].caption, "ERROR");
}

TEST(Settings, PasswordsComeFromTheEnvironmentOrDefaults) {
  unsetenv("DEMO_ARCHIVE_PASSWORD");
  unsetenv("DEMO_WIDGET_PASSWORD");
  EXPECT_EQ(os::ArchivePassword(), "q7ubexo");
  EXPECT_EQ(os::WidgetPassword(), "tuvbeks9ral");
  setenv("DEMO_ARCHIVE_PASSWORD", "other", 1);
  EXPECT_EQ(os::ArchivePassword(), "other");
  unsetenv("DEMO_ARCHIVE_PASSWORD");
}

}  // namespace
