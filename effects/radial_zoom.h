// CRadialZoom and CRadialZoomPlayer: one full-screen image drawn many times over itself, each copy
// scaled about the screen's centre by a sine wave of time and copy number and a little more opaque
// than the one before, so the picture pulses and streams outward. The player reads the
// <RADIALZOOM> entries of the script, creates each effect ahead of its window, draws it inside the
// window and deletes it after the end.
// Depends on: sprites/sprite (CSprite), platform/d3d, platform/os (script words).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d/device.h"
#include "sprites/sprite.h"
#include "script/element.h"

class CRadialZoom {
 public:
  // The screen the copies are placed on, in pixels.
  static constexpr float kScreenWidth = 1024.0f;
  static constexpr float kScreenHeight = 768.0f;

  // No caller: not active, no sprite.
  CRadialZoom();
  // Loads imageFile into a white sprite (size and format from the file, no filtering, no colour
  // key) and keeps the wave's numbers: the periods as given, the six others in hundredths.
  CRadialZoom(const char* imageFile, int32_t copies, int32_t scaleBase, int32_t scaleAmplitude, int32_t weightU,
              int32_t weightV, int32_t periodU, int32_t periodV, int32_t copyStepU, int32_t copyStepV,
              IDirect3DDevice8* device);
  CRadialZoom(const CRadialZoom&) = delete;
  CRadialZoom& operator=(const CRadialZoom&) = delete;

  // Deletes the sprite.
  virtual ~CRadialZoom();
  virtual void SetActive(bool active);
  virtual bool IsActive();
  // Loads "data\zoom.jpg" into a new sprite and sets the effect active (the player never calls it).
  virtual int32_t Init(IDirect3DDevice8* device);
  // Deletes the sprite; the effect then draws nothing.
  virtual void Release();
  // Draws the copies for the absolute demo time, copy 0 first, each over the ones before: copy i
  // at scale s = 1 + base + amplitude * sin(u * weightU + v * weightV), centred on the screen, with
  // alpha 4i modulo 256; u and v start at time / period and step by the copy steps. A zero period
  // gives no phase, so such an effect draws nothing. Returns 0.
  virtual int32_t Render(int32_t demoTime);

  // The image, borrowed, for inspection (null before a load and after Release).
  CSprite* Sprite() const { return sprite.get(); }

 private:
  // Creates the sprite and loads the image into it with the effect's creation arguments.
  void LoadImage(const char* imageFile, IDirect3DDevice8* device);

  bool active = false;
  std::unique_ptr<CSprite> sprite;
  // Draws the frame's copies of the sprite's image together, so the device takes its lean path
  // for layered quads; the list is kept between frames.
  Ref<ID3DXSprite> layers;
  std::vector<D3DXSPRITECOPY> drawn;
  int32_t copies = 0;
  float scaleBase = 0.0f;
  float scaleAmplitude = 0.0f;
  float weightU = 0.0f;
  float weightV = 0.0f;
  float periodU = 0.0f;
  float periodV = 0.0f;
  float copyStepU = 0.0f;
  float copyStepV = 0.0f;
};

class CRadialZoomPlayer {
 public:
  static constexpr int kEntries = 16;

  // No entries: nothing active, no effects, all times 0.
  CRadialZoomPlayer();
  CRadialZoomPlayer(const CRadialZoomPlayer&) = delete;
  CRadialZoomPlayer& operator=(const CRadialZoomPlayer&) = delete;

  // Deletes the effect of every active entry and ends the entry.
  virtual ~CRadialZoomPlayer();
  // Reads the <RADIALZOOM> entries of "demo.ini" (words compared exactly as written, up to
  // "</DEMO>") and creates the effects of entries whose create time is 0. Entries past the 16th
  // are read and dropped with one message on standard error. A script that cannot be opened shows
  // "ERROR! Brak pliku demo.ini!", posts a quit request and reads nothing.
  virtual void Init(IDirect3DDevice8* device);
  // The destructor's loop: every active entry loses its effect and ends.
  virtual void Release();
  // One frame at demoTime, entries in order: an entry is created by a frame before its create time
  // (and before its end), drawn while drawStart < demoTime < end and ended after the end, never
  // to come back. Returns 0.
  virtual HRESULT Render(IDirect3DDevice8* device, int32_t demoTime);

  // Read-only views for tests.
  bool Active(int i) const { return active[i]; }
  CRadialZoom* Effect(int i) const { return effects[i].get(); }
  const char* ImageFile(int i) const { return imageFiles[i]; }
  int32_t Copies(int i) const { return copies[i]; }
  // Every entry read, as its author wrote it.
  void ListElements(script::Elements& out) const;

 private:
  // Creates entry i's effect from its stored values.
  void Create(int i, IDirect3DDevice8* device);
  // Deletes entry i's effect and ends the entry.
  void End(int i);

  bool active[kEntries] = {};
  int32_t copies[kEntries] = {};
  int32_t createTimes[kEntries] = {};
  int32_t drawStartTimes[kEntries] = {};
  int32_t endTimes[kEntries] = {};
  int scriptLines[kEntries] = {};  // of each entry's tag
  int entriesRead = 0;
  char imageFiles[kEntries][256] = {};
  int32_t scaleBase[kEntries] = {};
  int32_t scaleAmplitude[kEntries] = {};
  int32_t weightU[kEntries] = {};
  int32_t weightV[kEntries] = {};
  int32_t periodU[kEntries] = {};
  int32_t periodV[kEntries] = {};
  int32_t copyStepU[kEntries] = {};
  int32_t copyStepV[kEntries] = {};
  std::unique_ptr<CRadialZoom> effects[kEntries];
};
