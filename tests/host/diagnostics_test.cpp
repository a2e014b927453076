// What the author is told: a table of broken scripts and the line each must give, said once
// however many readers or loads meet it; a clean show says nothing.
#include <algorithm>

#include "tests/host/host_fixture.h"
#include "tools/content/image_files.h"
#include "tools/content/zip_writer.h"

namespace {

// The lines said so far, one per line, for failure messages.
std::string AllSaid() {
  // Joins every reported line with a newline after each, so a failed expectation prints all that
  // was said, not just the first mismatch.
  std::string all;
  for (const std::string& line : script::Reported()) all += line + "\n";
  return all;
}

// True when any reported line contains part anywhere. A substring is enough, so a case can name a
// message's tail without its file:line prefix, as in "bad.png: image file cannot be decoded", or
// its head alone, as in "cannot be found (tried /", whose search path follows.
bool Said(const std::string& part) {
  const auto& lines = script::Reported();
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// Each case is built from the files written below and matched by what they make the host report.
class DiagnosticsTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // A valid 4 x 4 image, so the image and load-screen cases that name pic.png fail only for the
    // script's own fault.
    testsupport::WriteFile("pic.png", fixtures::PngRgba(4, 4, fixtures::Solid(4, 4, 0xffff0000)));
    // The soundtrack exists here, so its absence is not reported in every case; the once-only test
    // removes it to count that line.
    testsupport::WriteText("data/demo.mp3", "not played by the tests");
    testsupport::WriteText("bad.png", "these bytes are no image");
    // Three faulty lines, numbered 1 to 3 in the expected messages: a missing .trv file, the
    // misspelt <FOGG> and the word MAYBE.
    testsupport::WriteText("scene.txt", "<SCENE> data\\none.trv\n<FOGG> OFF 0 0 0\n<LIGHTING> MAYBE\n</SCENE>\n");
  }
};

// Runs every case on a fresh host and expects its line among everything reported.
TEST_F(DiagnosticsTest, EachBrokenScriptGivesItsLine) {
  const std::string head = "<DEMO> SHOW <END> 100\n";
  // image carries 11 numbers; a valid block has 14 before the fade word. "0 10 0 FADEIN" makes 14
  // and tests the word alone. "0 10 NOFADE" makes 13, so 2 of the 3 numbers for start, end and
  // load time are found.
  const std::string image = "<IMAGE> pic.png 0 0 100 100 0 0 0 0 0 0 0 ";
  // script is the whole of demo.ini; said is a part that some reported line must contain.
  struct Case {
    std::string script;
    std::string said;
  } cases[] = {
      {head + "<IMAGES> pic.png", "demo.ini:2: unknown tag <IMAGES> is skipped by every reader (did you mean <IMAGE>?)"},
      {head + "<3DSCENE> STATIC scene.txt 0 10", "demo.ini:2: unknown tag <3DSCENE> is skipped by every reader (did you "
                                                  "mean <3D_SCENE>?)"},
      {head + "<ximage> pic.png", "demo.ini:2: <ximage> is not read: this tag must be written in capitals, <XIMAGE>"},
      {head + image + "0 10 0 FADEIN", "demo.ini:2: <IMAGE> block: fade word 'FADEIN' is not one of NOFADE, INFADE, "
                                       "OUTFADE; the image has no fade"},
      {head + image + "0 10 0 infade", "<IMAGE> block: fade word 'infade' must be written in capitals, INFADE"},
      {head + image + "0 10 0 5 INFADE", "demo.ini:2: <IMAGE> block has a number too many: 5 stands where the fade "
                                         "word belongs"},
      {head + image + "0 10 NOFADE", "demo.ini:2: <IMAGE> block: expected 3 numbers (start, end, load time), found 2 "
                                     "before 'NOFADE'"},
      {head + image + "\n0\n10", "<IMAGE> block: the file ends before its fade word"},
      {head + "<IMAGE> none.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE", "demo.ini:2: image file none.png cannot "
                                                                          "be found (tried /"},
      {head + "<IMAGE> bad.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE", "bad.png: image file cannot be decoded"},
      {head + "<3D_SCENE> STATIC nothing.txt 0 10", "demo.ini:2: scene description file nothing.txt cannot be found"},
      {head + "<3D_SCENE> STATICK scene.txt 0 10", "demo.ini:2: <3D_SCENE> block: mode word 'STATICK' is not one of "
                                                   "STATIC, DYNAMIC; no scene slot is made"},
      {head + "<3D_SCENE> STATIC scene.txt 0 10 20", "<3D_SCENE> block has more numbers than it takes: 20"},
      {head + "<3D_SCENE> STATIC scene.txt 0 10", "scene.txt:1: scene file data\\none.trv cannot be found"},
      {head + "<3D_SCENE> STATIC scene.txt 0 10", "scene.txt:2: unknown keyword <FOGG> in a scene description is "
                                                  "skipped (did you mean <FOG>?)"},
      {head + "<3D_SCENE> STATIC scene.txt 0 10", "scene.txt:3: <LIGHTING> block: word 'MAYBE' is not one of ON, OFF"},
      {head + "<ANIMATION> none.pak 0 0 0 10 0.5 0 0 100 100 loop", "<ANIMATION> block: mode word 'loop' must be "
                                                                    "written in capitals, LOOP"},
      {head + "<ANIMATION> none.pak 0 0 0 10 0.5 0 0 100 100 LOOP", "demo.ini:2: animation archive none.pak cannot be "
                                                                    "found"},
      {head + "<SCREEN> 800 600 AUTO", "<SCREEN> block: expected 1 numbers (format), found 0 before the end of the "
                                       "file"},
      {"<DEMO> SHOW\n", "demo.ini: no <END> block: the show ends after its first frame"},
      {"\n \n", "demo.ini: the script is empty (no <DEMO>, no <END> block): the show ends after its first frame"},
      {head + "<SCREEN> 800 600 3", "demo.ini:2: <SCREEN> block: 3 stands where AUTO (or a label before the refresh "
                                    "rate) belongs, so it is skipped and the refresh rate and format are read after "
                                    "it: write <SCREEN> 800 600 AUTO 3"},
      {"<DEMO> DEBGU <END> 100", "demo.ini:1: <DEMO> word DEBGU is not DEBUG: the show plays full screen (did you "
                                 "mean DEBUG?)"},
      {head + "<IMAGE>pic.png 0 0", "demo.ini:2: <IMAGE>pic.png is not read as <IMAGE>: put a space between the tag "
                                    "and what follows"},
      {head + "</demo>", "demo.ini:2: </demo> ends only some readers"},
      {head + "<XIMAGE> pic.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE", "demo.bin: image archive cannot be found"},
      {head + "<IMAGE pic.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE", "demo.ini:2: <IMAGE is never closed: no reader "
                                                                      "takes it; write <IMAGE>"},
      {head + "<IMAGE> my pic.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE",
       "demo.ini:2: <IMAGE> block: expected 4 numbers (x, y, scale x, scale y), found 0 before 'pic.png': a file name "
       "ends at a space, so 'pic.png' may be the rest of the name before it"},
      {"<DEMO> SHOW <END> 4OO", "demo.ini:1: <END> block: '4OO' is not a number: it is read as 4, and 'OO' is left "
                                "for the next item"},
      {head + "<3D_SCENE> STATIC scene.txt 0x10 20", "demo.ini:2: <3D_SCENE> block: '0x10' is not a number: it is "
                                                     "read as 0, and 'x10' is left for the next item"},
  };
  // Reported lines, message boxes and messages are cleared for each case, so a line left by an
  // earlier case cannot satisfy a later one.
  for (const Case& c : cases) {
    script::ForgetReported();
    os::ClearShownBoxes();
    os::ResetMessages();
    // Start's result is not checked: only what is reported matters here.
    Start(c.script);
    EXPECT_TRUE(Said(c.said)) << "script:\n" << c.script << "\nwanted: " << c.said << "\nsaid:\n" << AllSaid();
    // Shuts the host down before the next case builds its own.
    host_.reset();
  }
}

// Each of three problems is met by more than one reader or load, yet must be reported exactly
// once.
TEST_F(DiagnosticsTest, ArchivePasswordAndSoundtrackAreSaidOnce) {
  // Without the soundtrack, its missing-file line is one of the counted problems.
  std::filesystem::remove("data/demo.mp3");
  const std::vector<ziptool::Entry> entries = {{"kadr.png", fixtures::PngRgba(4, 4, fixtures::Solid(4, 4, 0xff00ff00))},
                                               {"a.png", fixtures::PngRgba(4, 4, fixtures::Solid(4, 4, 0xff00ff00))}};
  // The archive is written with a password other than the one the host uses, so reading a.png from
  // it for both the load screen and <XIMAGE> meets the wrong password twice.
  ASSERT_TRUE(ziptool::WriteArchive("demo.bin", entries, "not-the-password"));
  // The two <IMAGE> blocks name the same missing file, so that problem is met twice.
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100 <LOADSCREEN> a.png\n"
                    "<XIMAGE> a.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE\n"
                    "<IMAGE> none.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE\n"
                    "<IMAGE> none.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE\n"));
  const auto& said = script::Reported();
  // Number of reported lines containing part, for the exact counts below.
  auto count = [&](const std::string& part) {
    return std::count_if(said.begin(), said.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("demo.bin: the archive password is wrong"), 1) << AllSaid();
  EXPECT_EQ(count("not-the-password"), 0);  // the password itself is never said
  EXPECT_EQ(count("none.png cannot be found"), 1) << AllSaid();
  EXPECT_EQ(count("data\\demo.mp3: soundtrack cannot be found"), 1) << AllSaid();
  EXPECT_TRUE(os::ShownBoxes().empty());  // the boxes of the show are not added to
}

// A stray word stops every row of numbers after it: one line says so, not one line a row.
TEST_F(DiagnosticsTest, AStrayWordIsSaidForTheFirstRowItStops) {
  // The space in "my pic.png" ends the file name at "my", so "pic.png" stands where the first
  // number belongs and every number row after it is stopped.
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100\n<IMAGE> my pic.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 NOFADE\n"));
  // A copy of the lines reported at start-up.
  const std::vector<std::string> said = script::Reported();
  // Exactly one line may name the stray word, though it stops several rows of numbers.
  EXPECT_EQ(std::count_if(said.begin(), said.end(),
                          [](const std::string& l) { return l.find("before 'pic.png'") != std::string::npos; }),
            1)
      << AllSaid();
}

// Free text before <DEMO>, the lowercase <image> tag and the text after </DEMO> are all expected
// to pass without a report.
TEST_F(DiagnosticsTest, ACleanShowSaysNothing) {
  ASSERT_TRUE(Start("Free text between blocks.\n<DEMO> SHOW <END> 100\n"
                    "<image> pic.png 0 0 100 100 0 0 0 0 0 0 0 0 10 0 INFADE\n</DEMO>\n<NOT-READ> after the end\n"));
  // A frame is rendered too, so a problem met while drawing, not only while loading, would also
  // fail the check.
  FrameAt(5);
  EXPECT_TRUE(script::Reported().empty()) << AllSaid();
}

}  // namespace
