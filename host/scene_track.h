// The scene slots: the <3D_SCENE> entries of the script, each a 3D scene drawn from its start to
// its end time and deleted after it.
// Depends on: effects/scene3d, host/show (the player interface), script (words, diagnostics).
#pragma once
#include <cstdint>
#include <memory>

#include "effects/scene3d.h"
#include "host/show.h"

// One scene slot: a <3D_SCENE> entry and its slot object until it is deleted.
struct SceneSlot {
  std::unique_ptr<CScene3d> scene;
  int32_t startTime = 0;
  int32_t endTime = 0;
  char name[256] = {};  // the description file, as written in the script
  int line = 0;         // of the entry's tag in the script
  bool dynamic = false;
};

class SceneTrack final : public ShowPlayer {
 public:
  static constexpr int kSceneSlots = 50;

  // Reads the script's <3D_SCENE> entries into the slots, in script order; each slot reads its
  // description file.
  explicit SceneTrack(IDirect3DDevice8* device);
  // Draws the slots on at demoTime, then deletes those whose end has passed. Everything from the
  // scenes on is drawn without the device's own lighting.
  void Render(IDirect3DDevice8* device, int32_t demoTime) override;
  // The entries read into slots; a static slot loads at start-up, a dynamic one at its start.
  void ListElements(script::Elements& out) const override;

  // Slots filled in script order; a slot is never filled again.
  SceneSlot SceneSlotTable[kSceneSlots];
  // Entries read, past the table's size too.
  int SceneCount = 0;
  // The time inside the scene last drawn.
  int32_t SceneTime = 0;

 private:
  void ReadSceneEntry(IDirect3DDevice8* device, os::ScriptWordReader& script,
                      char (&word)[os::ScriptWordReader::kWordBuffer]);
};
