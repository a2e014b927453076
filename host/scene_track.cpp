// The scene slots (see scene_track.h).
#include "host/scene_track.h"

#include <cstring>

#include "script/diagnostics.h"
#include "sprites/image_layer.h"

SceneTrack::SceneTrack(IDirect3DDevice8* device) {
  script::ScanFoldedBlocks(script::Block::Scene3d, [&](os::ScriptWordReader& script, auto& word) {
    ReadSceneEntry(device, script, word);
  });
}

void SceneTrack::ReadSceneEntry(IDirect3DDevice8* device, os::ScriptWordReader& script,
                                char (&word)[os::ScriptWordReader::kWordBuffer]) {
  const char* const tag = script::TagWord(script::Block::Scene3d);
  // Mode word, upper-cased into the scan's word; for any other mode the rest of the entry is read
  // by the scan as ordinary words.
  const int tagLine = script.Line();
  const bool read = script.ReadWord(word);
  os::StrUpper(word);
  const bool dynamic = std::strcmp(word, "DYNAMIC") == 0;
  if (!script::ExpectWord(script, tag, "mode word", read, word, {"STATIC", "DYNAMIC"}, "no scene slot is made")) return;

  std::string description;
  script.ReadWord(description);
  script::CheckNamedFile(script::Where(script), "scene description file", description);
  if (SceneCount >= kSceneSlots) {
    // The table is full: the entry's numbers are read and dropped, nothing is created.
    int32_t start = 0, end = 0;
    script.ReadNumbers({&start, &end});
    ++SceneCount;
    script::ReportTableFull(script::Block::Scene3d, kSceneSlots);
    return;
  }
  SceneSlot& slot = SceneSlotTable[SceneCount];
  slot.scene = std::make_unique<CScene3d>(device);
  slot.scene->SetDynamic(dynamic);
  slot.scene->ReadBlock(device, description.c_str());
  os::StoreName(slot.name, sizeof slot.name, description);
  slot.line = tagLine;
  slot.dynamic = dynamic;
  script::ExpectNumbers(script, tag, script.ReadNumbers({&slot.startTime, &slot.endTime}), 2, "start, end");
  script::ExpectBlockEnd(script, tag);
  ++SceneCount;
}

void SceneTrack::Render(IDirect3DDevice8* device, int32_t demoTime) {
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  for (SceneSlot& slot : SceneSlotTable) {
    if (slot.scene && slot.startTime <= demoTime && demoTime < slot.endTime) {
      SceneTime = ElapsedTime(demoTime, slot.startTime);
      device->SetRenderState(D3DRS_FOGENABLE, FALSE);
      slot.scene->Render(device, SceneTime);
    }
  }
  // A deleted slot is never filled again.
  for (SceneSlot& slot : SceneSlotTable)
    if (demoTime > slot.endTime) slot.scene.reset();
}

void SceneTrack::ListElements(script::Elements& out) const {
  for (int i = 0; i < SceneCount && i < kSceneSlots; ++i) {
    const SceneSlot& slot = SceneSlotTable[i];
    out.push_back({script::Block::Scene3d, slot.name, slot.line, slot.dynamic ? slot.startTime : 0, slot.startTime,
                   slot.endTime});
  }
}
