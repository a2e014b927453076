// The timeline reader: the <3D_SCENE> and <IMAGE> blocks of the script, read into the host's
// slot tables at start-up (see host.h).
#include <cstdio>
#include <cstring>

#include "host/host.h"

void Host::ReadTimeline() {
  for (SceneSlot& slot : SceneSlotTable) slot.scene.reset();
  for (ImageSlot& slot : ImageSlotTable) slot.sprite.reset();

  ScriptWordReader script;
  if (!script.Open("demo.ini")) return;
  char word[ScriptWordReader::kWordBuffer] = {};
  while (std::strcmp(word, "</DEMO>") != 0 && !script.AtEnd()) {
    script.ReadWord(word);
    StrUpper(word);
    if (std::strcmp(word, "<3D_SCENE>") == 0) ReadSceneEntry(script, word);
    if (std::strcmp(word, "<IMAGE>") == 0) ReadImageBlock(script, word);
  }
}

void Host::ReadSceneEntry(ScriptWordReader& script, char (&word)[ScriptWordReader::kWordBuffer]) {
  // Mode word, upper-cased into the scan's word; for any other mode the rest of the entry is read
  // by the scan as ordinary words.
  script.ReadWord(word);
  StrUpper(word);
  const bool dynamic = std::strcmp(word, "DYNAMIC") == 0;
  if (!dynamic && std::strcmp(word, "STATIC") != 0) return;

  std::string description;
  script.ReadWord(description);
  if (SceneCount >= kSceneSlots) {
    // The table is full: the entry's numbers are read and dropped, nothing is created.
    int32_t start = 0, end = 0;
    script.ReadNumber(start);
    script.ReadNumber(end);
    if (SceneCount++ == kSceneSlots)
      std::fprintf(stderr, "demo.ini: more than %d <3D_SCENE> entries; the rest are skipped\n", kSceneSlots);
    return;
  }
  SceneSlot& slot = SceneSlotTable[SceneCount];
  slot.scene = std::make_unique<CScene3d>(Device.get());
  slot.scene->SetDynamic(dynamic);
  slot.scene->ReadBlock(Device.get(), description.c_str());
  StoreName(slot.name, sizeof slot.name, description);
  script.ReadNumber(slot.startTime);
  script.ReadNumber(slot.endTime);
  ++SceneCount;
}
