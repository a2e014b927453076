// CAnimPlayer: plays the <ANIMATION> entries of the script. Each entry picks one event of the
// event table in a packed archive and, while active, draws one frame of it per video frame at
// the table's positions and the entry's scale; the frame follows the demo time and the entry's
// speed and wraps around the event's frames.
// Depends on: anim/event.h (event tables), platform/os (script words).
#pragma once
#include <cstdint>
#include <memory>

#include "anim/event.h"
#include "platform/d3d/types.h"

class CAnimPlayer {
 public:
  static constexpr int kSlots = 100;

  // All slots empty, every mode 255; no script is read.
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
  // modulo the frame count; the frame count must be positive.
  static uint32_t FrameAt(int32_t t, float speed, int32_t frameCount);

  // Read-only views for tests.
  int Count() const { return count_; }
  bool Loaded(int slot) const { return loaded_[slot]; }
  uint8_t Mode(int slot) const { return mode_[slot]; }
  int8_t EventNumber(int slot) const { return eventNumber_[slot]; }
  CEventEVT* Table(int slot) const { return table_[slot].get(); }

 private:
  void Load(int slot, IDirect3DDevice8* device);

  int count_ = 0;
  bool loaded_[kSlots] = {};
  uint8_t mode_[kSlots];
  int32_t loadTime_[kSlots] = {};
  int32_t startTime_[kSlots] = {};
  int32_t endTime_[kSlots] = {};
  float speed_[kSlots] = {};
  char archiveName_[kSlots][256] = {};
  int8_t eventNumber_[kSlots] = {};
  int32_t unused_[kSlots][2] = {};
  int32_t scaleX_[kSlots] = {};
  int32_t scaleY_[kSlots] = {};
  std::unique_ptr<CEventEVT> table_[kSlots];
};
