// The timeline reader: the <3D_SCENE> and <IMAGE> blocks of the script, read into the host's
// slot tables at start-up (see host.h).
#include <cstdio>
#include <cstring>

#include "host/host.h"
#include "script/diagnostics.h"

void Host::ReadTimeline() {
  for (SceneSlot& slot : SceneSlotTable) slot.scene.reset();
  for (ImageSlot& slot : ImageSlotTable) slot.sprite.reset();

  ScriptWordReader script;
  if (!script::OpenScript(script)) return;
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
  const bool read = script.ReadWord(word);
  StrUpper(word);
  const bool dynamic = std::strcmp(word, "DYNAMIC") == 0;
  if (!script::ExpectWord(script, "<3D_SCENE>", "mode word", read, word, {"STATIC", "DYNAMIC"},
                          "no scene slot is made"))
    return;

  std::string description;
  script.ReadWord(description);
  script::CheckNamedFile(script::Where(script), "scene description file", description);
  if (SceneCount >= kSceneSlots) {
    // The table is full: the entry's numbers are read and dropped, nothing is created.
    int32_t start = 0, end = 0;
    script.ReadNumbers({&start, &end});
    if (SceneCount++ == kSceneSlots)
      std::fprintf(stderr, "demo.ini: more than %d <3D_SCENE> entries; the rest are skipped\n", kSceneSlots);
    return;
  }
  SceneSlot& slot = SceneSlotTable[SceneCount];
  slot.scene = std::make_unique<CScene3d>(Device.get());
  slot.scene->SetDynamic(dynamic);
  slot.scene->ReadBlock(Device.get(), description.c_str());
  StoreName(slot.name, sizeof slot.name, description);
  script::ExpectNumbers(script, "<3D_SCENE>", script.ReadNumbers({&slot.startTime, &slot.endTime}), 2, "start, end");
  script::ExpectBlockEnd(script, "<3D_SCENE>");
  ++SceneCount;
}
