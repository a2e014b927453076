// The debug overlay drawn by the host over a show in debug mode: where its lines sit at 640 x 480,
// the timer's label, number and seconds on one line, the active layer's name near the bottom, and
// "paused" after the pause key.
#include "tests/host/host_fixture.h"
#include "tools/content/image_files.h"

namespace {

class DebugOverlayTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    testsupport::WriteFile("red.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffff0000)));
    testsupport::WriteText("data/demo.mp3", "not played by the tests");
  }
};

// Counts pixels of the overlay's cyan in the rectangle.
int Cyan(const HostFixture& f, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = f.Pixel(x, y);
      if (((p >> 16) & 0xff) < 40 && ((p >> 8) & 0xff) > 120 && (p & 0xff) > 120) ++count;
    }
  return count;
}

TEST_F(DebugOverlayTest, LayoutAt640x480) {
  ASSERT_TRUE(Start("<DEMO> DEBUG <END> 100000\n"
                    "<IMAGE> red.png 600 400 100 100 0 0 0 0 0 0 0 0 90000 0 NOFADE\n",
                    640, 480));
  FrameAt(12345);
  const int labelWidth = host_->show->DebugFont->Extent("timer: ").width;
  ASSERT_GT(labelWidth, 40);
  // The label's ink ends before its number begins: a blank strip right before the number.
  EXPECT_GT(Cyan(*this, 10, 100, 10 + labelWidth - 4, 118), 10);
  EXPECT_EQ(Cyan(*this, 10 + labelWidth - 2, 100, 10 + labelWidth, 118), 0);
  EXPECT_GT(Cyan(*this, 10 + labelWidth, 100, 10 + labelWidth + 40, 118), 10);  // "12345"
  // The seconds follow the hundredths on the same line; nothing says "paused" yet.
  const int numberWidth = host_->show->DebugFont->Extent("12345 (123.45 s)").width;
  EXPECT_GT(Cyan(*this, 10 + labelWidth + numberWidth / 2, 100, 10 + labelWidth + numberWidth, 118), 10);
  EXPECT_EQ(Cyan(*this, 10 + labelWidth + numberWidth + 4, 95, 640, 125), 0);
  // The active layer's name sits inside the 480 rows, near the bottom.
  EXPECT_GT(Cyan(*this, 10, 440, 90, 480), 10);

  host_->WndProc({os::MessageType::KeyDown, os::VK_SPACE, 0});  // pause
  FrameAt(12400);
  EXPECT_GT(Cyan(*this, 10 + labelWidth + numberWidth + 4, 95, 640, 125), 10);  // "paused"
}

}  // namespace

namespace {

// Rows of the band [y0, y1) that hold some of the overlay's cyan in the first 200 columns.
int InkedRows(const HostFixture& f, int y0, int y1) {
  int rows = 0;
  for (int y = y0; y < y1; ++y) rows += Cyan(f, 10, y, 200, y + 1) > 0 ? 1 : 0;
  return rows;
}

TEST_F(DebugOverlayTest, EveryActiveElementHasALineOfItsOwnAndTheLastProblemStaysAWhile) {
  // Three images active at once and one scene entry whose description is missing (a problem).
  ASSERT_TRUE(Start("<DEMO> DEBUG <END> 100000\n"
                    "<IMAGE> red.png 600 400 100 100 0 0 0 0 0 0 0 0 900 0 NOFADE\n"
                    "<IMAGE> red.png 600 400 100 100 0 0 0 0 0 0 0 0 900 0 NOFADE\n"
                    "<IMAGE> red.png 600 400 100 100 0 0 0 0 0 0 0 0 900 0 NOFADE\n"
                    "<3D_SCENE> STATIC nothere.txt 5000 6000\n",
                    640, 480));
  const int lineHeight = host_->show->DebugFont->Extent("Ag").height;
  ASSERT_GT(lineHeight, 4);
  FrameAt(100);
  // The lowest line sits at the bottom; each element's line stands above the previous one, so
  // three lines of ink are found where one would be if the names were written at one place.
  const int bottom = 480 - lineHeight - 5;
  EXPECT_GT(InkedRows(*this, bottom, bottom + lineHeight), 2);
  EXPECT_GT(InkedRows(*this, bottom - lineHeight, bottom), 2);
  EXPECT_GT(InkedRows(*this, bottom - 2 * lineHeight, bottom - lineHeight), 2);
  EXPECT_EQ(InkedRows(*this, bottom - 4 * lineHeight, bottom - 3 * lineHeight), 0);  // the scene is not on yet
  // The missing description was said at start-up: its line is under the timer now...
  EXPECT_GT(InkedRows(*this, 130, 130 + lineHeight), 2);
  // ... and gone once a few seconds have passed on the clock.
  FrameAt(100 + 600);
  EXPECT_EQ(InkedRows(*this, 130, 130 + lineHeight), 0);
}

}  // namespace
