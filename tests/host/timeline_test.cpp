// The show's elements as its author wrote them: each player lists its blocks with file, script
// line and times; the timeline sorts them by time as a table and a picture; the author's check
// says the times that cannot work.
#include <gtest/gtest.h>

#include "host/timeline.h"
#include "script/diagnostics.h"
#include "tests/host/host_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tools/content/image_files.h"

namespace {

class TimelineTest : public HostFixture {};

TEST_F(TimelineTest, EveryBlockIsListedWithItsLineAndTimesSortedByStart) {
  testsupport::WriteFile("red.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffff0000)));
  ASSERT_TRUE(Start("<DEMO> <END> 1000\n"
                    "<IMAGE> red.png 0 0 100 100 0 0 0 0 0 0 0 300 400 250 NOFADE\n"
                    "<3D_SCENE> DYNAMIC scene.txt 100 200\n"
                    "<RADIALZOOM> red.png 4 100 10 1 1 100 100 1 1 0 -1 50\n"
                    "<ANIMATION> w.pak 1 0 20 80 1.0 0 0 100 100 LOOP\n"
                    "</DEMO>\n"));
  const std::string table = TimelineTable(host_->show->Elements());
  const char* order[] = {"<RADIALZOOM>", "<ANIMATION>", "<3D_SCENE>", "<IMAGE>"};
  size_t at = table.find('\n');
  for (const char* kind : order) {
    const size_t next = table.find(kind, at);
    ASSERT_NE(next, std::string::npos) << kind << " in\n" << table;
    at = next;
  }
  EXPECT_NE(table.find("<IMAGE>           2        250        300        400  red.png"), std::string::npos) << table;
  EXPECT_NE(table.find("<3D_SCENE>        3        100        100        200  scene.txt"), std::string::npos) << table;
  EXPECT_NE(table.find("<ANIMATION>       5          0         20         80  w.pak"), std::string::npos) << table;

  const std::string svg = TimelineSvg(host_->show->Elements(), 1000);
  EXPECT_EQ(svg.rfind("<svg", 0), 0u);
  size_t bars = 0;
  for (size_t p = svg.find("<rect x="); p != std::string::npos; p = svg.find("<rect x=", p + 1)) ++bars;
  EXPECT_EQ(bars, 4u);
  EXPECT_NE(svg.find("&lt;IMAGE&gt; red.png :2"), std::string::npos);
  EXPECT_NE(svg.find(">10 s<"), std::string::npos);  // the axis reaches the end time in seconds
}

TEST(ElementTimes, TimesThatCannotWorkAreSaidAtTheirLine) {
  using script::Block;
  struct Case {
    script::Element element;
    const char* said;  // "" when nothing is wrong
  } cases[] = {
      {{Block::Image, "a.png", 3, 0, 100, 200}, ""},
      {{Block::Image, "b.png", 4, 0, 200, 200}, "demo.ini:4: <IMAGE> b.png starts at 200, at or after its end 200"},
      {{Block::XImage, "c.png", 5, 0, 1000, 2000},
       "demo.ini:5: <XIMAGE> c.png starts at 1000, at or after the show's <END> 1000"},
      {{Block::Image, "d.png", 6, 150, 100, 200}, "demo.ini:6: <IMAGE> d.png loads at 150, after its start 100"},
      // The zoom draws after its start: a start of -1 with its load at 0 is on time.
      {{Block::RadialZoom, "z.jpg", 7, 0, -1, 400}, ""},
      {{Block::Animation, "w.pak", 8, 21, 20, 80}, ""},
      {{Block::Animation, "w.pak", 9, 22, 20, 80}, "demo.ini:9: <ANIMATION> w.pak loads at 22, after its start 20"},
  };
  for (const Case& c : cases) {
    script::ForgetReported();
    testsupport::StderrCapture quiet;
    script::CheckElementTimes({c.element}, 1000);
    const std::vector<std::string>& said = script::Reported();
    if (*c.said == '\0') {
      EXPECT_TRUE(said.empty()) << c.element.file << ": " << (said.empty() ? "" : said[0]);
    } else {
      ASSERT_EQ(said.size(), 1u) << c.said;
      EXPECT_EQ(said[0].rfind(c.said, 0), 0u) << said[0];
    }
  }
}

}  // namespace
