// The show's script file: its name, "demo.ini", and the opening step every reader of the script
// and of the scene descriptions repeats (read the file, or show the box and post the quit).
// The words themselves are read by os::ScriptWordReader.
// Depends on: platform/os (script words, message boxes, quit request).
#pragma once
#include <string>

#include "platform/os/script_words.h"

namespace script {

// The script every reader re-opens and scans from its start.
inline constexpr const char* kScriptName = "demo.ini";
// The box a reader shows when the script cannot be read.
inline constexpr const char* kMissingScript = "ERROR! Brak pliku demo.ini!";

// Reads the file name into reader. On failure shows missingMessage (caption "ERROR"), posts a
// quit request and returns false; the reader is then empty.
bool OpenOrQuit(os::ScriptWordReader& reader, const std::string& name, const char* missingMessage);
// The same for the script: the missing-script box when it cannot be read.
bool OpenScript(os::ScriptWordReader& reader, const std::string& name = kScriptName);

}  // namespace script
