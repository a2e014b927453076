// The timeline reader: the <3D_SCENE> and <IMAGE> blocks of the script, read into the host's
// slot tables at start-up (see host.h).
#include <cstdio>
#include <cstring>

#include "host/host.h"

void Host::ReadTimeline() {
  for (ImageSlot& slot : ImageSlotTable) slot.sprite.reset();

  ScriptWordReader script;
  if (!script.Open("demo.ini")) return;
  char word[ScriptWordReader::kWordBuffer] = {};
  while (std::strcmp(word, "</DEMO>") != 0 && !script.AtEnd()) {
    script.ReadWord(word);
    StrUpper(word);
    if (std::strcmp(word, "<IMAGE>") == 0) ReadImageBlock(script, word);
  }
}
