// Opening the show's script (see script_file.h).
#include "script/script_file.h"

#include "platform/os/dialogs.h"
#include "platform/os/messages.h"

namespace script {

// The box is shown before the quit request is posted; false tells the caller to stop, as a failed
// Load leaves the reader nothing to scan.
bool OpenOrQuit(os::ScriptWordReader& reader, const std::string& name, const char* missingMessage) {
  if (reader.Load(name)) return true;
  os::MessageBox(missingMessage, "ERROR");
  os::PostQuitMessage(0);
  return false;
}

bool OpenScript(os::ScriptWordReader& reader, const std::string& name) {
  return OpenOrQuit(reader, name, kMissingScript);
}

}  // namespace script
