// CAnimPlayer: plays the <ANIMATION> entries of the script. Each entry picks one event of the
// event table in a packed archive and, while active, draws one frame of it per video frame at
// the table's positions and the entry's scale; the frame follows the demo time and the entry's
// speed and wraps around the event's frames.
// Depends on: anim/event.h (event tables), script (script file and words).
#pragma once
#include <cstdint>
#include <memory>

#include "anim/event.h"
#include "platform/d3d/types.h"
#include "script/element.h"

// One <ANIMATION> entry of the player and its event table while it is loaded.
struct AnimSlot {
  // Modes by the entry's mode word; an entry without one of these words keeps kModeNone. Drawing
  // does not depend on the mode.
  static constexpr uint8_t kModeLoop = 0, kModeLastFrame = 1, kModeNoFrame = 2, kModeNone = 255;

  bool loaded = false;
  uint8_t mode = kModeNone;
  int32_t loadTime = 0;
  int32_t startTime = 0;
  int32_t endTime = 0;
  float speed = 0.0f;
  char archiveName[256] = {};
  int8_t eventNumber = 0;  // the low 8 bits of the number written
  int32_t unused[2] = {};  // the two spare numbers of the block
  int32_t scaleX = 0;      // percent
  int32_t scaleY = 0;
  int line = 0;  // of the block's tag in the script
  std::unique_ptr<CEventEVT> table;
};

class CAnimPlayer {
 public:
  static constexpr int kSlots = 100;

  // All slots empty, every mode kModeNone; no script is read.
  CAnimPlayer();
  CAnimPlayer(const CAnimPlayer&) = delete;
  CAnimPlayer& operator=(const CAnimPlayer&) = delete;

  // Destroys every loaded table.
  virtual ~CAnimPlayer();
  // Reads the <ANIMATION> blocks of "demo.ini" (words compared exactly as written) and loads the
  // tables of entries whose load time is 0. Blocks past the 100th are read and dropped with one
  // message on standard error.
  virtual HRESULT Init(IDirect3DDevice8* device);
  // Destroys every loaded table and marks its slot not loaded.
  virtual void Release();
  // One frame at time t: loads ahead between the load and end times, draws while
  // start < t < end, unloads after the end. Returns 0.
  virtual HRESULT Render(IDirect3DDevice8* device, int32_t t);

  // Frame of an event of frameCount frames at time t and speed: t x speed, truncated toward zero,
  // modulo the frame count as signed integers, then read as unsigned (a negative speed gives a
  // remainder at or below 0: -1 becomes 0xFFFFFFFF, which the draw takes as the last frame); the
  // frame count must be positive.
  static uint32_t FrameAt(int32_t t, float speed, int32_t frameCount);

  // Read-only views for tests.
  int Count() const { return count_; }
  bool Loaded(int slot) const { return slots_[slot].loaded; }
  uint8_t Mode(int slot) const { return slots_[slot].mode; }
  int8_t EventNumber(int slot) const { return slots_[slot].eventNumber; }
  CEventEVT* Table(int slot) const { return slots_[slot].table.get(); }
  // Every block read into a slot, as its author wrote it.
  void ListElements(script::Elements& out) const;

 private:
  static void Load(AnimSlot& slot, IDirect3DDevice8* device);

  int count_ = 0;
  AnimSlot slots_[kSlots];
};
