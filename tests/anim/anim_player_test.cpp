// The animation player: <ANIMATION> blocks, table loading and unloading over time, the frame
// chosen from the demo time and speed, drawing on a headless device.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "anim/anim_player.h"
#include "apps/pack/command_line.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlack = 0xff000000;

TEST(AnimPlayerFrames, FrameFromDemoTimeAndSpeed) {
  struct Case {
    int32_t t;
    float speed;
    int32_t frames;
    uint32_t frame;
  } cases[] = {
      {250, 0.1f, 10, 5}, {259, 0.1f, 10, 5}, {260, 0.1f, 10, 6},
      {1000, 0.25f, 7, 250 % 7},  // counted from demo time 0, not from the start
      {3, 1.0f, 2, 1},    {0, 5.0f, 3, 0},
      // A negative speed: the remainder keeps the sign (-25 % 12 is -1) and is read as unsigned,
      // so it lies past the frame count; an exact multiple gives frame 0.
      {250, -0.1f, 12, 0xFFFFFFFFu}, {250, -0.1f, 10, 0xFFFFFFFBu}, {240, -0.1f, 12, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CAnimPlayer::FrameAt(c.t, c.speed, c.frames), c.frame) << c.t;
}

// An animation archive "walk.pak" in a fresh folder that becomes the current one: two 32 x 32
// frame images (red, green) and one event "walk": red at (20, 20), then green at (100, 100).
class AnimPlayerTest : public SceneDeviceTest {
 protected:
  void SetUp() override {
    SceneDeviceTest::SetUp();
    previous_ = std::filesystem::current_path();
    const std::string dir = testsupport::FreshDir();
    std::filesystem::current_path(dir);
    testsupport::WriteFile("red.png", fixtures::PngRgba(32, 32, fixtures::Solid(32, 32, kRed)));
    testsupport::WriteFile("green.png", fixtures::PngRgba(32, 32, fixtures::Solid(32, 32, kGreen)));
    testsupport::WriteText("anim.ev2",
                           "<EV2>\nVERSION\n2\n\nFRAMES\n2\n\nEVENTS\n1\n\n"
                           "EVENT\nNAME\nwalk\nFRAMECOUNT\n2\nTABLE\n0 20 20\n1 100 100\n</EV2>\n");
    std::ostringstream out, err;
    ASSERT_EQ(PackMain({"anim", "walk.pak", "anim.ev2", "red.png", "green.png"}, out, err), 0) << err.str();
    os::SetHeadlessMessages(true);
    os::ClearShownBoxes();
    os::ResetMessages();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    SceneDeviceTest::TearDown();
  }

  // Renders the player at t into a cleared frame and returns the frame.
  std::vector<uint32_t> RenderAt(CAnimPlayer& player, int32_t t) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    player.Render(device_.get(), t);
    auto frame = Frame();
    device_->BeginScene();
    return frame;
  }

  std::filesystem::path previous_;
};

TEST_F(AnimPlayerTest, TablesLoadAheadDrawInsideTheWindowAndUnloadAfter) {
  testsupport::WriteText("demo.ini",
                         "<ANIMATION> walk.pak 0 0 100 500 1.0 7 7 100 100 LOOP\n"
                         "<ANIMATION> walk.pak 0 300 400 600 1.0 0 0 100 100 loop\n"
                         "<animation> walk.pak 0 0 0 900 1.0 0 0 100 100 LOOP\n"
                         "</DEMO> <ANIMATION> walk.pak 0 0 0 900 1.0 0 0 100 100 LOOP\n");
  CAnimPlayer player;
  player.Init(device_.get());
  ASSERT_EQ(player.Count(), 2);  // the lower-case tag and the block after </DEMO> are not read
  EXPECT_TRUE(player.Loaded(0));
  EXPECT_FALSE(player.Loaded(1));
  EXPECT_EQ(player.Mode(0), 0);
  EXPECT_EQ(player.Mode(1), 255);  // "loop" is not a mode word

  // Nothing at the start time itself; from t = 101 the frame follows t x speed modulo 2.
  auto frame = RenderAt(player, 100);
  EXPECT_TRUE(RgbNear(At(frame, 36, 36), kBlack));
  frame = RenderAt(player, 102);
  EXPECT_TRUE(RgbNear(At(frame, 36, 36), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 116, 116), kBlack));
  frame = RenderAt(player, 103);
  EXPECT_TRUE(RgbNear(At(frame, 116, 116), kGreen));

  RenderAt(player, 300);
  EXPECT_FALSE(player.Loaded(1));
  RenderAt(player, 301);
  EXPECT_TRUE(player.Loaded(1));  // loaded ahead at the first frame after its load time

  RenderAt(player, 500);
  EXPECT_TRUE(player.Loaded(0));  // nothing drawn at the end time, and still loaded
  RenderAt(player, 501);
  EXPECT_FALSE(player.Loaded(0));
}

TEST_F(AnimPlayerTest, ScaleUsesTheWholePartAndBadEventsDrawNothing) {
  testsupport::WriteText("demo.ini",
                         "<ANIMATION> walk.pak 0 0 0 900 0.0 0 0 250 250 LOOP\n"
                         "<ANIMATION> walk.pak 9 0 0 900 1.0 0 0 100 100 LOOP\n"
                         "<ANIMATION> missing.pak 0 0 0 900 1.0 0 0 100 100 LOOP\n");
  CAnimPlayer player;
  player.Init(device_.get());
  ASSERT_EQ(player.Count(), 3);
  const auto frame = RenderAt(player, 10);
  EXPECT_TRUE(RgbNear(At(frame, 70, 70), kRed));  // red frame scaled by 2: (20,20) to (84,84)
  EXPECT_TRUE(RgbNear(At(frame, 90, 90), kBlack));
  EXPECT_EQ(player.EventNumber(1), 9);
}

TEST_F(AnimPlayerTest, MissingScriptAndTooManyBlocks) {
  CAnimPlayer none;
  none.Init(device_.get());  // no demo.ini here yet
  EXPECT_EQ(none.Count(), 0);
  ASSERT_FALSE(os::ShownBoxes().empty());
  EXPECT_EQ(os::ShownBoxes()[0].text, "ERROR! Brak pliku demo.ini!");
  EXPECT_TRUE(os::QuitPending());

  std::string script;
  for (int i = 0; i < 103; ++i) script += "<ANIMATION> walk.pak 0 1 2 3 1.0 0 0 100 100 NO_FRAME\n";
  testsupport::WriteText("demo.ini", script);
  CAnimPlayer player;
  testsupport::StderrCapture stderrCapture;
  player.Init(device_.get());
  const std::string err = stderrCapture.Take();
  EXPECT_EQ(player.Count(), CAnimPlayer::kSlots);
  EXPECT_TRUE(testsupport::SaidOnce(err, "more than 100 <ANIMATION> blocks"));
  EXPECT_EQ(player.Mode(99), 2);
}

}  // namespace
