// The word reader and the global section of the script, as tables of scripts and outcomes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "host/settings.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "tests/support/test_support.h"

namespace {

TEST(ScriptWordReader, WordsAndNumbersFollowFormattedInput) {
  os::ScriptWordReader r("  alpha\n\n  -12 +7 x9 beta");
  std::string w;
  int32_t n = 5;
  ASSERT_TRUE(r.ReadWord(w));
  EXPECT_EQ(w, "alpha");
  EXPECT_TRUE(r.ReadNumber(n));
  EXPECT_EQ(n, -12);
  EXPECT_TRUE(r.ReadNumber(n));
  EXPECT_EQ(n, 7);
  n = 5;
  EXPECT_FALSE(r.ReadNumber(n));  // "x9" is not a number: unchanged, left unread
  EXPECT_EQ(n, 5);
  ASSERT_TRUE(r.ReadWord(w));
  EXPECT_EQ(w, "x9");
  EXPECT_FALSE(r.AtEnd());
  ASSERT_TRUE(r.ReadWord(w));
  EXPECT_EQ(w, "beta");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_FALSE(r.ReadWord(w));
  EXPECT_EQ(w, "beta");  // nothing more: the word keeps its value
}

TEST(ScriptWordReader, EachItemKnowsItsLine) {
  os::ScriptWordReader r("one\n\n  2 three\r\n\tx4\n");
  std::string w, next;
  int32_t n = 0;
  EXPECT_EQ(r.Line(), 0);
  r.ReadWord(w);
  EXPECT_EQ(r.Line(), 1);
  r.ReadNumber(n);
  EXPECT_EQ(r.Line(), 3);
  ASSERT_TRUE(r.PeekWord(next));  // peeking takes nothing
  EXPECT_EQ(next, "three");
  r.ReadWord(w);
  EXPECT_EQ(w, "three");
  EXPECT_EQ(r.Line(), 3);
  EXPECT_FALSE(r.ReadNumber(n));  // the text that stops a number gives its line
  EXPECT_EQ(r.Line(), 4);
  r.ReadWord(w);
  EXPECT_FALSE(r.PeekWord(next));
}

TEST(ScriptWordReader, LongWordsAreCutWithoutOverrun) {
  const std::string huge(5000, 'w');
  os::ScriptWordReader r(huge + " next");
  char word[os::ScriptWordReader::kWordBuffer];
  ASSERT_TRUE(r.ReadWord(word));
  EXPECT_EQ(std::strlen(word), 1023u);
  ASSERT_TRUE(r.ReadWord(word));
  EXPECT_STREQ(word, "next");

  char name[256];
  os::StoreName(name, sizeof name, std::string(600, 'n'));
  EXPECT_EQ(std::strlen(name), 255u);
}

TEST(ScriptWordReader, NumbersInARowStopAtTheFirstFailure) {
  os::ScriptWordReader r("1 2 three 4");
  int32_t a = 0, b = 0, c = 9, d = 9;
  EXPECT_EQ(r.ReadNumbers({&a, &b, &c, &d}), 2);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 9);
  EXPECT_EQ(r.GluedWord(), "");
}

TEST(ScriptWordReader, ANumberWrittenWithLettersNamesItsWord) {
  // Formatted input reads the digits and leaves the letters: the reader keeps the whole word for
  // the author's message, until another number is read whole.
  os::ScriptWordReader r("5 0xFF101020 7 -4OO 8");
  int32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(r.ReadNumbers({&a, &b, &c}), 2);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(r.GluedWord(), "0xFF101020");
  EXPECT_EQ(r.GluedValue(), 0);
  std::string w;
  r.ReadWord(w);
  EXPECT_EQ(w, "xFF101020");
  EXPECT_TRUE(r.ReadNumber(a));
  EXPECT_EQ(r.GluedWord(), "");
  EXPECT_TRUE(r.ReadNumber(a));
  EXPECT_EQ(a, -4);
  EXPECT_EQ(r.GluedWord(), "-4OO");
}

struct SettingsCase {
  const char* script;
  bool debug;
  int32_t reset, end, width, height, refresh, format;
  bool screenGiven;
  const char* loadScreen;  // null: not given
};

TEST(ReadSettings, GlobalSectionTable) {
  const SettingsCase cases[] = {
      // Defaults: debug mode, no end.
      {"", true, 300000, 0, 0, 0, 0, 0, false, nullptr},
      {"<demo> debug <end> 600", true, 300000, 600, 0, 0, 0, 0, false, nullptr},
      {"<DEMO> SHOW", false, 300000, 0, 0, 0, 0, 0, false, nullptr},
      {"<DEMO> whatever <RESET> 100 <RESET> 250", false, 250, 0, 0, 0, 0, 0, false, nullptr},
      {"<SCREEN> 800 600 auto 2", true, 300000, 0, 800, 600, 0, 2, true, nullptr},
      {"<SCREEN> 800 600 HZ 75 2", true, 300000, 0, 800, 600, 75, 2, true, nullptr},
      // 75 is taken as the label, 2 as the refresh rate; the format then fails on "<END>", which
      // stays unread and is met by the scan as the next word.
      {"<SCREEN> 800 600 75 2 <END> 40", true, 300000, 40, 800, 600, 2, 0, true, nullptr},
      {"notes between blocks <END> 42 more notes", true, 300000, 42, 0, 0, 0, 0, false, nullptr},
      {"<END> 10 </DEMO> <END> 99 <DEMO> SHOW", true, 300000, 10, 0, 0, 0, 0, false, nullptr},
      {"<LOADSCREEN> Start.JPG", true, 300000, 0, 0, 0, 0, 0, false, "Start.JPG"},
      // The word after <DEMO> meets the later tests: "</demo>" ends the scan.
      {"<DEMO> </demo> <END> 7", false, 300000, 0, 0, 0, 0, 0, false, nullptr},
      // A number that does not parse keeps the setting and is read as the next word.
      {"<END> soon <END> 12", true, 300000, 12, 0, 0, 0, 0, false, nullptr},
      // A block cut off at the end of the script.
      {"<SCREEN> 640", true, 300000, 0, 640, 0, 0, 0, true, nullptr},
      // A script saved with a UTF-8 byte-order mark: the mark is no part of the first tag.
      {"\xEF\xBB\xBF<SCREEN> 800 600 AUTO 2", true, 300000, 0, 800, 600, 0, 2, true, nullptr},
  };
  for (const SettingsCase& c : cases) {
    Settings s;
    os::ScriptWordReader script(c.script);
    ReadSettings(script, s);
    SCOPED_TRACE(c.script);
    EXPECT_EQ(s.DebugMode, c.debug);
    EXPECT_EQ(s.ResetTime, c.reset);
    EXPECT_EQ(s.EndTime, c.end);
    EXPECT_EQ(s.ScreenWidth, c.width);
    EXPECT_EQ(s.ScreenHeight, c.height);
    EXPECT_EQ(s.ScreenRefresh, c.refresh);
    EXPECT_EQ(s.ScreenFormat, c.format);
    EXPECT_EQ(s.ScreenGiven, c.screenGiven);
    EXPECT_EQ(s.LoadScreenGiven, c.loadScreen != nullptr);
    if (c.loadScreen) {
      EXPECT_STREQ(s.LoadScreenName, c.loadScreen);
    }
  }
}

TEST(ReadSettings, MissingScriptShowsTheMessageAndPostsQuit) {
  const std::string dir = testsupport::FreshDir();
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  os::SetHeadlessMessages(true);
  os::ClearShownBoxes();
  os::ResetMessages();
  Settings s;
  s.LoadScreenGiven = true;
  ReadSettings(s);
  std::filesystem::current_path(previous);
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].text, "ERROR! Brak pliku demo.ini!");
  EXPECT_EQ(os::ShownBoxes()[0].caption, "ERROR");
  EXPECT_TRUE(os::QuitPending());
  EXPECT_FALSE(s.LoadScreenGiven);
  EXPECT_EQ(s.EndTime, 0);
  EXPECT_TRUE(s.DebugMode);
}

}  // namespace

namespace {

TEST(ScriptWordReader, FloatsTakeTheLongestNumberShape) {
  os::ScriptWordReader r("1.5 -2 .25 3e2 7.e 1e+x abc");
  float f = 9.0f;
  const float expected[] = {1.5f, -2.0f, 0.25f, 300.0f, 7.0f, 1.0f};
  for (float e : expected) {
    ASSERT_TRUE(r.ReadFloat(f));
    EXPECT_FLOAT_EQ(f, e);
    std::string rest;
    if (e == 7.0f || e == 1.0f) {  // the letters after the number stay unread
      ASSERT_TRUE(r.ReadWord(rest));
      EXPECT_EQ(rest[0], 'e');
    }
  }
  f = 9.0f;
  EXPECT_FALSE(r.ReadFloat(f));
  EXPECT_FLOAT_EQ(f, 9.0f);
}

}  // namespace
