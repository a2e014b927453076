// Reader of the script's global section (see settings.h).
#include "host/settings.h"

#include <cstring>

void ReadSettings(Settings& settings) {
  ScriptWordReader script;
  settings.LoadScreenGiven = false;
  settings.ScreenGiven = false;
  if (!script.Open("demo.ini")) return;
  ReadSettings(script, settings);
}

void ReadSettings(ScriptWordReader& script, Settings& settings) {
  settings.LoadScreenGiven = false;
  settings.ScreenGiven = false;

  // The tests run one after another against the word held at that moment, so the word read by
  // one block (the mode after <DEMO>, the third item of <SCREEN>) meets the later tests too.
  char word[ScriptWordReader::kWordBuffer] = {};
  while (std::strcmp(word, "</DEMO>") != 0 && !script.AtEnd()) {
    script.ReadWord(word);
    StrUpper(word);
    if (std::strcmp(word, "<DEMO>") == 0) {
      script.ReadWord(word);
      StrUpper(word);
      settings.DebugMode = std::strcmp(word, "DEBUG") == 0;
    }
    if (std::strcmp(word, "<RESET>") == 0) script.ReadNumber(settings.ResetTime);
    if (std::strcmp(word, "<END>") == 0) script.ReadNumber(settings.EndTime);
    if (std::strcmp(word, "<LOADSCREEN>") == 0) {
      std::string name;
      if (script.ReadWord(name)) StoreName(settings.LoadScreenName, sizeof settings.LoadScreenName, name);
      settings.LoadScreenGiven = true;
    }
    if (std::strcmp(word, "<SCREEN>") == 0) {
      script.ReadNumber(settings.ScreenWidth);
      script.ReadNumber(settings.ScreenHeight);
      script.ReadWord(word);
      StrUpper(word);
      if (std::strcmp(word, "AUTO") == 0)
        settings.ScreenRefresh = 0;
      else
        script.ReadNumber(settings.ScreenRefresh);
      script.ReadNumber(settings.ScreenFormat);
      settings.ScreenGiven = true;
    }
  }
}
