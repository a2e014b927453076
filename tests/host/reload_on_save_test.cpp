// The reload on save through the host: a show that watches its files (debug mode, or --watch)
// reads them again at the same DemoTime once a file it read has been saved, one reload per save;
// other files and a show-mode show without --watch leave it as it is.
#include <filesystem>

#include "platform/os/clock.h"
#include "tests/host/host_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tools/content/image_files.h"

namespace {

// An 8 x 8 image at (40, 70), drawn from 0 to 900; the probe lies inside it, between the debug
// overlay's text lines.
const char kImageBlock[] = "<IMAGE> pic.png 40 70 100 100 0 0 0 0 0 0 0 0 900 0 NOFADE\n";
constexpr int kWidth = 200, kHeight = 160;
constexpr int kProbeX = 44, kProbeY = 74;

class ReloadOnSaveTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    WritePicture("pic.png", 0xffff0000);
  }
  static void WritePicture(const std::string& name, uint32_t colour) {
    ASSERT_TRUE(testsupport::WriteFile(name, fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, colour))));
  }
  // An editor's save: the new content goes to a temporary file renamed over the name.
  static void SaveLikeAnEditor(const std::string& name, uint32_t colour) {
    WritePicture(name + ".tmp~", colour);
    std::filesystem::rename(name + ".tmp~", name);
  }
  // Renders frames at demoTime until the probe shows colour; false past a generous deadline.
  bool FramesUntilProbeShows(uint32_t colour, int32_t demoTime) {
    return testsupport::WaitUntil([&] {
      FrameAt(demoTime);
      return Near(Pixel(kProbeX, kProbeY), colour);
    });
  }
};

TEST_F(ReloadOnSaveTest, AnEditorsSaveReloadsOnceAtTheSameTime) {
  ASSERT_TRUE(Start(std::string("<DEMO> DEBUG <END> 1000\n") + kImageBlock, kWidth, kHeight));
  FrameAt(250);
  EXPECT_TRUE(Near(Pixel(kProbeX, kProbeY), 0xffff0000));
  ASSERT_TRUE(host_->Watching());

  // A file beside the show's that it never read, then the picture saved with other pixels.
  testsupport::StderrCapture capture;
  ASSERT_TRUE(testsupport::WriteText("notes.txt", "not part of the show"));
  SaveLikeAnEditor("pic.png", 0xff0000ff);
  ASSERT_TRUE(FramesUntilProbeShows(0xff0000ff, 250));
  EXPECT_EQ(host_->DemoTime, 250);  // the manual clock stood still: the show goes on where it was

  // The files stay quiet for longer than the debouncer waits: still the one reload, naming only
  // the picture.
  const uint32_t mark = os::TickCount();
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    FrameAt(250);
    return os::TickCount() - mark > 3 * os::ChangeDebouncer::kQuietMs;
  }));
  const std::string said = capture.Take();
  EXPECT_TRUE(testsupport::SaidOnce(said, "reloading: pic.png changed")) << said;
  EXPECT_EQ(said.find("notes.txt"), std::string::npos) << said;
}

TEST_F(ReloadOnSaveTest, TheOptionAndTheModeSayWhoWatchesTheScriptIsWatchedToo) {
  // Who watches: the player in debug mode, --watch in any mode, offline hosts never.
  struct Case {
    const char* mode;
    HostOptions::Watch watch;
    bool watching;
  } cases[] = {
      {"SHOW", HostOptions::Watch::kInDebugMode, false},
      {"DEBUG", HostOptions::Watch::kNever, false},
      {"SHOW", HostOptions::Watch::kAlways, true},
  };
  for (const Case& c : cases) {
    watch_ = c.watch;
    ASSERT_TRUE(Start(std::string("<DEMO> ") + c.mode + " <END> 1000\n" + kImageBlock, kWidth, kHeight));
    FrameAt(100);
    EXPECT_EQ(host_->Watching(), c.watching) << c.mode << " " << static_cast<int>(c.watch);
    host_.reset();
  }

  // With --watch, a script saved in several steps (truncated, then written) is read again too.
  watch_ = HostOptions::Watch::kAlways;
  ASSERT_TRUE(Start(std::string("<DEMO> SHOW <END> 1000\n") + kImageBlock, kWidth, kHeight));
  FrameAt(100);
  testsupport::StderrCapture capture;
  WritePicture("other.png", 0xff00ff00);
  ASSERT_TRUE(testsupport::WriteText("demo.ini", ""));
  ASSERT_TRUE(testsupport::WriteText("demo.ini", "<DEMO> SHOW <END> 1000\n"
                                                 "<IMAGE> other.png 40 70 100 100 0 0 0 0 0 0 0 0 900 0 NOFADE\n"));
  ASSERT_TRUE(FramesUntilProbeShows(0xff00ff00, 100));
  const std::string said = capture.Take();
  // (Steps further apart than the quiet would each reload: how many there were is the machine's.)
  EXPECT_NE(said.find("reloading: demo.ini changed"), std::string::npos) << said;
}

// A file the show looked for and did not find reloads the show once the author puts it there.
TEST_F(ReloadOnSaveTest, AMissingFileThatAppearsReloads) {
  std::filesystem::remove("pic.png");
  ASSERT_TRUE(Start(std::string("<DEMO> DEBUG <END> 1000\n") + kImageBlock, kWidth, kHeight));
  FrameAt(250);
  EXPECT_FALSE(Near(Pixel(kProbeX, kProbeY), 0xff00ff00));
  ASSERT_TRUE(host_->Watching());
  testsupport::StderrCapture capture;
  SaveLikeAnEditor("pic.png", 0xff00ff00);
  ASSERT_TRUE(FramesUntilProbeShows(0xff00ff00, 250));
  EXPECT_TRUE(testsupport::SaidOnce(capture.Take(), "reloading: pic.png changed"));
}

}  // namespace
