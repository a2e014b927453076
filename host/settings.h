// The global settings of the show, read from the global section of the script: debug or show
// mode, reset and end times, the load-screen entry and the screen mode.
// Depends on: script (script file and words).
#pragma once
#include <cstdint>

#include "script/script_file.h"

struct Settings {
  bool DebugMode = true;
  // Read and kept, but nothing restarts at it: the clock runs on past it and every reader of the
  // demo time, the screenshot key included, sees the real time.
  int32_t ResetTime = 300000;  // hundredths of a second
  int32_t EndTime = 0;         // hundredths of a second; the show quits once DemoTime reaches it
  char LoadScreenName[256] = {};
  bool LoadScreenGiven = false;
  int32_t ScreenWidth = 0;
  int32_t ScreenHeight = 0;
  int32_t ScreenRefresh = 0;  // 0 means AUTO
  int32_t ScreenFormat = 0;   // 1..18, full-screen back-buffer format number
  bool ScreenGiven = false;
};

// Reads the global section of "demo.ini" from the current directory into settings. A missing
// script shows its message box and posts a quit request; the settings keep their values.
void ReadSettings(Settings& settings);

// The same over a script already opened (tests read scripts from memory).
void ReadSettings(os::ScriptWordReader& script, Settings& settings);
