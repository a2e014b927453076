// The event table of a sprite animation: frame images (one sprite each, shared by all events) and
// events, each a named sequence of frames that pick a frame image and a screen position. CEventEVT
// loads a table from a packed archive ("anim.evt" and its frame images anim.000, anim.001, ...) and
// draws single frames; CEvent holds one event.
// Depends on: anim/filesystem.h (the archive), anim/event_format.h (sizes), sprites/sprite.h.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "anim/event_format.h"

class CSprite;
class IDirect3DDevice8;

// One event: its name and per frame a position, a frame-image number and a flag, plus the two
// texts of its last flagged frame. Accessors take the frame number first; a number outside the
// frames reads 0 and writes nothing.
class CEvent {
 public:
  // Allocates the name buffer (empty); no frames.
  CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;
  // Frees everything the event owns.
  virtual ~CEvent();

  // The 256-byte name buffer, written through when loading.
  virtual char* GetName();
  // Sets the number of frames (a negative number counts as 0); the arrays come from the Alloc calls.
  virtual void SetFrameCount(int32_t n);
  virtual int32_t GetFrameCount();
  // Allocates x and y for the frames, zeroed.
  virtual void AllocXY();
  virtual int32_t GetX(int32_t k);
  virtual void SetX(int32_t k, int32_t value);
  virtual int32_t GetY(int32_t k);
  virtual void SetY(int32_t k, int32_t value);
  // Allocates the frame-image numbers, zeroed.
  virtual void AllocImage();
  virtual int32_t GetImage(int32_t k);
  virtual void SetImage(int32_t k, int32_t value);
  // Allocates one flag byte per frame, zeroed.
  virtual void AllocFlag();
  virtual uint8_t GetFlag(int32_t k);
  // Stores the low 8 bits of value.
  virtual void SetFlag(int32_t k, int32_t value);
  // Provides the two 256-byte texts (once; later calls keep them).
  virtual void AllocText();
  // The text buffers; null before AllocText.
  virtual char* GetText1();
  virtual char* GetText2();

 private:
  bool Has(int32_t k, const std::vector<int32_t>& v) const { return k >= 0 && k < frameCount && size_t(k) < v.size(); }

  std::unique_ptr<char[]> name;
  int32_t frameCount = 0;
  std::vector<int32_t> x, y;
  std::vector<int32_t> image;
  std::vector<uint8_t> flag;
  std::unique_ptr<char[]> text1, text2;
};

// The name of frame image j of an entry: three decimal digits written over the last three
// characters of the entry name, counted up with carries (anim.evt -> anim.000, anim.001, ...).
class FrameImageName {
 public:
  explicit FrameImageName(const char* entryName);
  // The current name; empty when the entry name is shorter than three characters.
  const char* c_str() const { return name.c_str(); }
  // Counts the digits up by one: units, carrying into tens and hundreds.
  void Next();

 private:
  void Write();
  std::string name;
  uint8_t digits[3] = {0, 0, 0};  // hundreds, tens, units
};

class CEventEVT {
 public:
  // Loads the table from the archive: the entry entryName ("anim.evt") and its frame images, each
  // loaded into a sprite of colour 255, 255, 255, 255 for the device. A missing archive or entry
  // gives an empty table that draws nothing.
  CEventEVT(const char* archivePath, const char* entryName, IDirect3DDevice8* device);
  CEventEVT(const CEventEVT&) = delete;
  CEventEVT& operator=(const CEventEVT&) = delete;
  // Destroys the frame-image sprites and the events.
  virtual ~CEventEVT();

  // Frame f of event n at (x, y). A frame past the event's end draws its last frame.
  virtual void DrawEventAt(int x, int y, uint32_t f, int n);
  // Frame f of event n at the frame's own position.
  virtual void DrawEvent(uint32_t f, int n);
  // As DrawEventAt, the event chosen by name (the last of equal names).
  virtual void DrawNamedEventAt(int x, int y, uint32_t f, const char* name);
  // As DrawEvent, the event chosen by name.
  virtual void DrawNamedEvent(uint32_t f, const char* name);
  // Frame f of event n at the frame's own position with the given scale. The sprite keeps the
  // scale: frame images are shared, so a later draw of the same image is scaled too.
  virtual void DrawEventScaled(float scaleX, float scaleY, uint32_t f, int n);

  // Frame count of event n; 0 for a number outside the events.
  int32_t GetEventFrameCount(int n);
  // Writes the events as the text file "anim.ev2" in the current directory.
  void WriteText();
  // The text WriteText writes.
  std::string FormatText();

  // Reads the events of an "anim.evt" entry. A table shorter than its counts keeps the events that
  // are complete; a negative count counts as 0; the image count is held to 0..1000.
  void ParseTable(std::span<const uint8_t> bytes);

  uint8_t cGetVersion() const { return version; }
  int32_t iGetImageCount() const { return imageCount; }
  int32_t iGetEventCount() const { return eventCount; }
  // Event n, borrowed; null outside the events.
  CEvent* GetEvent(int n);
  // Frame-image sprite j, borrowed; null outside the images.
  CSprite* GetImageSprite(int j);
  // Bytes of frame image j found in the archive (0 when its entry is missing).
  int32_t iGetImageBytes(int j) const;

 private:
  // The event numbered n, or by name the last one of that name; null when none.
  CEvent* SelectNumbered(int n);
  CEvent* SelectNamed(const char* name);
  // Positions, optionally scales, and draws frame f of event; useFramePosition takes the frame's
  // own x, y instead of (x, y).
  void DrawFrame(CEvent* event, uint32_t f, bool useFramePosition, int x, int y, const float* scale);

  uint8_t version = 0;
  int32_t imageCount = 0;
  std::vector<std::unique_ptr<CSprite>> images;
  int32_t eventCount = 0;
  std::vector<std::unique_ptr<CEvent>> events;
  std::vector<int32_t> imageBytes;
};
