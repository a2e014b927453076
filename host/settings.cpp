// Reader of the script's global section (see settings.h).
#include "host/settings.h"

#include <cstring>

#include "script/diagnostics.h"
#include "script/tags.h"

void ReadSettings(Settings& settings) {
  os::ScriptWordReader script;
  settings.LoadScreenGiven = false;
  settings.ScreenGiven = false;
  if (!script::OpenScript(script)) return;
  ReadSettings(script, settings);
}

void ReadSettings(os::ScriptWordReader& script, Settings& settings) {
  settings.LoadScreenGiven = false;
  settings.ScreenGiven = false;

  // The tests run one after another against the word held at that moment, so the word read by
  // one block (the mode after <DEMO>, the third item of <SCREEN>) meets the later tests too.
  bool endGiven = false, anyWord = false;
  char word[os::ScriptWordReader::kWordBuffer] = {};
  while (std::strcmp(word, "</DEMO>") != 0 && !script.AtEnd()) {
    anyWord = script.ReadWord(word) || anyWord;
    os::StrUpper(word);
    if (std::strcmp(word, "<DEMO>") == 0) {
      script.ReadWord(word);
      os::StrUpper(word);
      settings.DebugMode = std::strcmp(word, "DEBUG") == 0;
      // Any other word means the full-screen show; one a letter or two from DEBUG is a slip.
      if (!settings.DebugMode && !script::NearestWord(word, {"DEBUG"}).empty())
        script::ReportAt(script, std::string("<DEMO> word ") + word +
                                     " is not DEBUG: the show plays full screen (did you mean DEBUG?)");
    }
    if (std::strcmp(word, "<RESET>") == 0) {
      script::ExpectNumbers(script, "<RESET>", script.ReadNumber(settings.ResetTime) ? 1 : 0, 1, "reset time");
      script::ExpectBlockEnd(script, "<RESET>");
    }
    if (std::strcmp(word, "<END>") == 0) {
      endGiven = true;
      script::ExpectNumbers(script, "<END>", script.ReadNumber(settings.EndTime) ? 1 : 0, 1, "end time");
      script::ExpectBlockEnd(script, "<END>");
    }
    if (std::strcmp(word, "<LOADSCREEN>") == 0) {
      std::string name;
      if (script.ReadWord(name)) os::StoreName(settings.LoadScreenName, sizeof settings.LoadScreenName, name);
      settings.LoadScreenGiven = true;
    }
    if (std::strcmp(word, "<SCREEN>") == 0) {
      const int size = script.ReadNumbers({&settings.ScreenWidth, &settings.ScreenHeight});
      script::ExpectNumbers(script, "<SCREEN>", size, 2, "width, height");
      script.ReadWord(word);
      os::StrUpper(word);
      int rest = 0;
      if (std::strcmp(word, "AUTO") == 0) {
        settings.ScreenRefresh = 0;
        rest = script.ReadNumber(settings.ScreenFormat) ? 1 : 0;
        script::ExpectNumbers(script, "<SCREEN>", rest, 1, "format");
      } else if (script::IsNumber(word)) {
        // A number where AUTO or the label belongs is taken as the label: said as such, since the
        // numbers missing after it only follow from it.
        script::ReportAt(script, std::string("<SCREEN> block: ") + word +
                                     " stands where AUTO (or a label before the refresh rate) belongs, so it is "
                                     "skipped and the refresh rate and format are read after it: write <SCREEN> " +
                                     std::to_string(settings.ScreenWidth) + " " + std::to_string(settings.ScreenHeight) +
                                     " AUTO " + word);
        rest = script.ReadNumbers({&settings.ScreenRefresh, &settings.ScreenFormat});
      } else {
        rest = script.ReadNumbers({&settings.ScreenRefresh, &settings.ScreenFormat});
        script::ExpectNumbers(script, "<SCREEN>", rest, 2, "refresh rate, format");
      }
      script::ExpectBlockEnd(script, "<SCREEN>");
      settings.ScreenGiven = true;
    }
  }
  if (!endGiven)
    script::Report(script.Name().empty() ? "script" : script.Name(),
                   !anyWord ? "the script is empty (no <DEMO>, no <END> block): the show ends after its "
                                        "first frame"
                                      : "no <END> block: the show ends after its first frame");
}
