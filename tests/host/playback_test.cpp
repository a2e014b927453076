// Playback control through the host: a seek or a reload builds the show again at a DemoTime, and
// what it shows equals a fresh start at that time and a show played there; a pause stops the
// clock.
#include "host/image_track.h"
#include "tests/host/host_fixture.h"
#include "tools/content/image_files.h"

namespace {

// A red square gliding right at 100 pixels per second, fading in from t = 100; a green one made
// ahead of time (load time 150) and shown from 220 on. Both lie in rows 70..87, between the
// overlay's text lines.
const char kScript[] =
    "<DEMO> DEBUG <END> 1000\n"
    "<IMAGE> red.png 0 70 100 100 100 0 0 0 0 0 0 100 900 0 INFADE\n"
    "<IMAGE> green.png 40 80 100 100 0 0 0 0 0 0 0 220 900 150 NOFADE\n";
constexpr int kWidth = 200, kHeight = 160;

class PlaybackTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    testsupport::WriteFile("red.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffff0000)));
    testsupport::WriteFile("green.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xff00ff00)));
    testsupport::WriteText("data/demo.mp3", "not played by the tests");
  }
  void Key(uint32_t key, bool shift = false) {
    host_->WndProc({os::MessageType::KeyDown, key, shift ? os::kKeyShift : 0});
  }
  // The rows between the overlay's text lines, where the images are (the overlay's frame count
  // differs between a played show and a fresh start).
  std::vector<uint32_t> ImageRows() const {
    return std::vector<uint32_t>(pixels_.begin() + static_cast<long>(width_) * 68,
                                 pixels_.begin() + static_cast<long>(width_) * 98);
  }
};

TEST_F(PlaybackTest, SeekShowsWhatAFreshStartAndThePlayedShowShow) {
  // Played up to 250.
  ASSERT_TRUE(Start(kScript, kWidth, kHeight));
  for (int32_t t : {0, 120, 200, 250}) FrameAt(t);
  const std::vector<uint32_t> played = ImageRows();
  EXPECT_TRUE(Near(Pixel(153, 74), 0xff960000));  // x = 150, alpha 150 over black
  EXPECT_TRUE(Near(Pixel(44, 84), 0xff00ff00));
  host_.reset();

  // A fresh start at 250: the green image's load time has passed, so it is there before the
  // first frame.
  ASSERT_TRUE(Start(kScript, kWidth, kHeight, 250));
  EXPECT_NE(host_->show->Find<ImageTrack>()->ImageSlotTable[1].sprite, nullptr);
  clock_.SetDemoTime(7777);  // the tick does not matter: the clock begins at the start time
  RenderAndRead();
  EXPECT_EQ(host_->DemoTime, 250);
  EXPECT_EQ(ImageRows(), played);
  host_.reset();

  // A seek from 150 one second on, and from 400 back to 250.
  ASSERT_TRUE(Start(kScript, kWidth, kHeight));
  FrameAt(150);
  Key(os::VK_RIGHT);
  EXPECT_NE(host_->show->Find<ImageTrack>()->ImageSlotTable[1].sprite, nullptr);
  RenderAndRead();
  EXPECT_EQ(host_->DemoTime, 250);
  EXPECT_EQ(ImageRows(), played);
  clock_.SetDemoTime(300);  // the clock goes on from there with the tick
  RenderAndRead();
  EXPECT_EQ(host_->DemoTime, 250 + (300 - 150));
  Key(os::VK_RIGHT, true);  // 10 s on from 400: kept before the end time, paused there
  RenderAndRead();
  EXPECT_EQ(host_->DemoTime, 999);
  EXPECT_TRUE(host_->Paused());
  FrameAt(5000);  // the show stays on its last hundredth while the author looks
  EXPECT_EQ(host_->DemoTime, 999);
  EXPECT_FALSE(os::QuitPending());
  Key(os::VK_SPACE);
  Key(os::VK_HOME);
  RenderAndRead();
  EXPECT_EQ(host_->DemoTime, 0);
  EXPECT_TRUE(Near(Pixel(153, 74), 0xff000000));
}

TEST_F(PlaybackTest, ReloadReadsTheScriptAndItsFilesAgainAtTheSameTime) {
  ASSERT_TRUE(Start(kScript, kWidth, kHeight));
  FrameAt(400);
  EXPECT_TRUE(Near(Pixel(44, 84), 0xff00ff00));
  // The author changes the green image's file and its place, then reloads.
  testsupport::WriteFile("green.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xff0000ff)));
  testsupport::WriteText("demo.ini", std::string(kScript) + "<IMAGE> red.png 100 80 100 100 0 0 0 0 0 0 0 0 900 0 X\n");
  Key(os::VK_F5);
  RenderAndRead();
  EXPECT_EQ(host_->DemoTime, 400);
  EXPECT_TRUE(Near(Pixel(44, 84), 0xff0000ff));
  EXPECT_TRUE(Near(Pixel(104, 84), 0xffff0000));
  // The reload says the script's problems again.
  EXPECT_EQ(script::Reported().size(), 1u);
  Key(os::VK_F5);
  EXPECT_EQ(script::Reported().size(), 1u);

  // A script that cannot be read any more leaves the show as it was.
  std::filesystem::remove("demo.ini");
  Key(os::VK_F5);
  RenderAndRead();
  EXPECT_TRUE(Near(Pixel(44, 84), 0xff0000ff));
  EXPECT_FALSE(os::QuitPending());
}

TEST_F(PlaybackTest, ReloadAfterRenamingASceneDescriptionKeepsTheSession) {
  testsupport::WriteText("scene.txt", "<CLEARSCREEN> OFF </SCENE>\n");
  ASSERT_TRUE(Start(std::string(kScript) + "<3D_SCENE> STATIC scene.txt 0 1000\n", kWidth, kHeight));
  FrameAt(400);
  EXPECT_TRUE(script::Reported().empty());
  // The author renames the description and reloads: the line names it at its script line, the
  // slot draws nothing and the rest of the show plays on.
  std::filesystem::rename("scene.txt", "renamed.txt");
  Key(os::VK_F5);
  ASSERT_NE(host_->show, nullptr);
  RenderAndRead();
  EXPECT_FALSE(os::QuitPending());
  EXPECT_TRUE(os::ShownBoxes().empty());
  EXPECT_TRUE(Near(Pixel(44, 84), 0xff00ff00));
  ASSERT_EQ(script::Reported().size(), 1u);
  EXPECT_EQ(script::Reported()[0], "demo.ini:4: scene description file scene.txt cannot be found (tried " +
                                       script::PathTried("scene.txt") + ")");
}

TEST_F(PlaybackTest, PauseStopsTheClockAndOnlyDebugModeTakesTheKeys) {
  ASSERT_TRUE(Start(kScript, kWidth, kHeight));
  FrameAt(100);
  Key(os::VK_SPACE);
  EXPECT_TRUE(host_->Paused());
  FrameAt(300);
  EXPECT_EQ(host_->DemoTime, 100);
  FrameAt(350);
  EXPECT_EQ(host_->DemoTime, 100);
  Key(os::VK_SPACE);
  FrameAt(400);
  EXPECT_EQ(host_->DemoTime, 150);
  host_.reset();

  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000\n", 64, 48));
  FrameAt(100);
  Key(os::VK_SPACE);
  Key(os::VK_RIGHT);
  FrameAt(200);
  EXPECT_FALSE(host_->Paused());
  EXPECT_EQ(host_->DemoTime, 200);
}

}  // namespace
