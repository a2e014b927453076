// The archive image player: what it reads from the script (exact-case words, entry count, order),
// the missing script, when each entry's sprite exists (construction, load time, start, after the
// end, Release), and frames drawn on a headless device. The motion rules themselves are the timed
// image layer's and are tested there.
#include <memory>
#include <string>

#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "platform/os/settings.h"
#include "sprites/zip_sprite_player.h"
#include "tests/sprites/zip_fixture.h"

namespace {

using namespace ziptest;

class ZipSpritePlayerTest : public ZipDeviceTest {
 protected:
  void SetUp() override {
    ZipDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    WriteArchive("demo.bin", {Image("red.png", 32, 32, kRed), Image("green.png", 32, 32, kGreen)},
                 os::ArchivePassword());
  }

  std::unique_ptr<CZipSpritePlayer> Play(const std::string& script) {
    EXPECT_TRUE(testsupport::WriteText("demo.ini", script));
    return std::make_unique<CZipSpritePlayer>("demo.ini", device_.get());
  }
};

// One <XIMAGE> block: name at (x0, y0), scale 1, moving speedX pixels per second, no turn.
std::string Block(const std::string& name, int x0, int y0, int speedX, int start, int end, int load,
                  const std::string& fade = "NOFADE", const std::string& tag = "<XIMAGE>") {
  return tag + " " + name + "\n" + std::to_string(x0) + " " + std::to_string(y0) + " 100 100\n" +
         std::to_string(speedX) + " 0 0 0\n0 0 0\n" + std::to_string(start) + "\n" + std::to_string(end) + "\n" +
         std::to_string(load) + "\n" + fade + "\n";
}

TEST_F(ZipSpritePlayerTest, OnlyBlocksTaggedExactlyBeforeTheEndAreRead) {
  struct Case {
    const char* what;
    std::string script;
    int entries;
    int firstFade;
  } cases[] = {
      {"no blocks", "<DEMO_END> 100\n</DEMO>\n", 0, 0},
      {"one block", Block("red.png", 1, 2, 3, 10, 20, 5, "INFADE") + "</DEMO>", 1, 1},
      {"two blocks", Block("red.png", 0, 0, 0, 0, 10, 5, "OUTFADE") + Block("green.png", 0, 0, 0, 0, 10, 5), 2, 2},
      {"tag in lower case", Block("red.png", 0, 0, 0, 0, 10, 5, "NOFADE", "<ximage>"), 0, 0},
      {"fade word in lower case", Block("red.png", 0, 0, 0, 0, 10, 5, "infade"), 1, 0},
      {"blocks after the end", Block("red.png", 0, 0, 0, 0, 10, 5) + "</DEMO>\n" + Block("green.png", 0, 0, 0, 0, 10, 5),
       1, 0},
      {"end word in lower case", Block("red.png", 0, 0, 0, 0, 10, 5) + "</demo>\n" + Block("green.png", 0, 0, 0, 0, 10, 5),
       2, 0},
      {"block cut short by the end of the script", "<XIMAGE> red.png 1 2", 1, 0},
      {"malformed number", "<XIMAGE> red.png 1 x 3 4 5 6 7 8 9 10 11 12 13 14 NOFADE\n" + Block("green.png", 0, 0, 0, 0, 10, 5),
       2, 0},
  };
  for (const Case& c : cases) {
    auto player = Play(c.script);
    ASSERT_EQ(player->EntryCount(), c.entries) << c.what;
    if (c.entries > 0) {
      EXPECT_EQ(player->Entry(0).fade, c.firstFade) << c.what;
    }
  }
  auto player = Play(Block("red.png", 1, 2, 3, 10, 20, 5) + Block("GREEN.PNG", 4, 5, 6, 30, 40, 0));
  ASSERT_EQ(player->EntryCount(), 2);
  EXPECT_STREQ(player->Entry(0).name, "red.png");
  EXPECT_EQ(player->Entry(0).x0, 1);
  EXPECT_EQ(player->Entry(0).speedX, 3);
  EXPECT_EQ(player->Entry(0).loadTime, 5);
  EXPECT_STREQ(player->Entry(1).name, "GREEN.PNG");
  EXPECT_EQ(player->Entry(1).startTime, 30);
  EXPECT_EQ(player->Entry(1).endTime, 40);
}

TEST_F(ZipSpritePlayerTest, AMissingScriptIsReportedAndLeavesNoEntries) {
  os::SetHeadlessMessages(true);
  os::ClearShownBoxes();
  os::ResetMessages();
  CZipSpritePlayer player("nothing.ini", device_.get());
  EXPECT_EQ(player.EntryCount(), 0);
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].text, "ERROR! Brak pliku demo.ini!");
  EXPECT_EQ(os::ShownBoxes()[0].caption, "ERROR");
  EXPECT_TRUE(os::QuitPending());
  EXPECT_EQ(player.Render(device_.get(), 100), 0);
  os::ResetMessages();
}

TEST_F(ZipSpritePlayerTest, SpritesExistFromTheirLoadTimeUntilAfterTheEnd) {
  auto player = Play(Block("red.png", 0, 0, 0, 100, 200, 0) +     // loaded at construction
                     Block("red.png", 0, 0, 0, 400, 500, 300) +   // loaded after its load time
                     Block("red.png", 0, 0, 0, 400, 500, 600) +   // load time past the end: at its start
                     Block("missing.png", 0, 0, 0, 0, 1000, 0));  // not in the archive: still an entry
  ASSERT_EQ(player->EntryCount(), 4);
  auto has = [&](int i) { return player->Sprite(i) != nullptr; };
  EXPECT_TRUE(has(0));
  EXPECT_FALSE(has(1));
  EXPECT_FALSE(has(2));
  EXPECT_TRUE(has(3));
  EXPECT_FALSE(player->Sprite(3)->Texture());

  struct Step {
    int t;
    bool first, second, third;
  } steps[] = {
      {200, true, false, false},  // at the end time the sprite exists but is not drawn
      {201, false, false, false},  // destroyed at the first frame after the end
      {300, false, false, false},  // load time 300: not yet (strictly after)
      {301, false, true, false},
      {399, false, true, false},
      {400, false, true, true},
      {500, false, true, true},
      {501, false, false, false},
      {900, false, false, false},
  };
  for (const Step& s : steps) {
    player->Render(device_.get(), s.t);
    EXPECT_EQ(has(0), s.first) << "t = " << s.t;
    EXPECT_EQ(has(1), s.second) << "t = " << s.t;
    EXPECT_EQ(has(2), s.third) << "t = " << s.t;
  }
}

TEST_F(ZipSpritePlayerTest, ReleaseDestroysEverySpriteAndInitDoesNothing) {
  auto player = Play(Block("red.png", 0, 0, 0, 100, 200, 0) + Block("green.png", 0, 0, 0, 100, 200, 0));
  EXPECT_TRUE(player->Sprite(0) && player->Sprite(1));
  EXPECT_EQ(player->Init(device_.get()), 0);
  player->Release();
  EXPECT_FALSE(player->Sprite(0) || player->Sprite(1));
  // Within an entry's window a released sprite is made again.
  player->Render(device_.get(), 150);
  EXPECT_TRUE(player->Sprite(0) && player->Sprite(1));
}

TEST_F(ZipSpritePlayerTest, EntriesMoveFadeAndDrawInScriptOrder) {
  auto player = Play(Block("red.png", 20, 30, 50, 100, 500, 0) +               // 50 px/s: x = 120 at t = 300
                     Block("green.png", 130, 30, 0, 100, 500, 0) +             // over the red one where they meet
                     Block("green.png", 20, 150, 0, 200, 500, 0, "INFADE") +   // alpha 100 at t = 300
                     Block("red.png", 100, 150, 0, 100, 500, 0, "OUTFADE") +   // 255 - 200 = 55 at t = 300
                     Block("red.png", 180, 150, 0, 301, 500, 0));              // not started yet
  ASSERT_EQ(player->Render(device_.get(), 300), 0);
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 125, 45), kRed));    // red alone: 120..151
  EXPECT_TRUE(RgbNear(At(frame, 140, 45), kGreen));  // green drawn over red: 130..161
  EXPECT_TRUE(RgbNear(At(frame, 115, 45), 0));       // the red entry has left x = 20..119
  EXPECT_TRUE(RgbNear(At(frame, 36, 166), 0x006400, 4));
  EXPECT_TRUE(RgbNear(At(frame, 116, 166), 0x0C0000, 4));  // 55 of 255 red, times alpha 55
  EXPECT_TRUE(RgbNear(At(frame, 196, 166), 0));
}

}  // namespace
