// The event table of a sprite animation as plain data, its binary entry "anim.evt" and the text
// form "anim.ev2": writing the binary entry and reading the text, for the packer tool and tests.
// (CEventEVT reads the binary entry and writes the text.) Depends on nothing but the standard library.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Sizes of the binary entry's pieces.
constexpr int kEventHeaderSize = 9;       // version, image count, event count
constexpr int kEventNameSize = 256;       // zero-terminated event name
constexpr int kEventTextSize = 256;       // each of the two texts of a flagged frame
constexpr int kEventFrameSize = 525;      // x, y, image, flag, text 1, text 2
constexpr int kEventMaxImages = 1000;     // frame images are numbered with three digits

struct EventFrameRecord {
  int32_t x = 0, y = 0;  // screen position, pixels
  int32_t image = 0;     // frame-image number, from 0
  uint8_t flag = 0;      // non-zero when the frame carries texts
  std::string text1, text2;
};

struct EventRecord {
  std::string name;
  std::vector<EventFrameRecord> frames;
};

struct EventTableRecord {
  uint8_t version = 2;
  int32_t imageCount = 0;
  std::vector<EventRecord> events;
};

// The "anim.evt" bytes of a table (names and texts cut to 255 characters).
std::vector<uint8_t> WriteEventTable(const EventTableRecord& table);

// Reads the text form: "<EV2>", VERSION, FRAMES (image count), EVENTS, then per event EVENT, NAME,
// the name on its own line, FRAMECOUNT, TABLE and one "image x y" line per frame, then "</EV2>".
// Empty lines are skipped (except the name line). Returns false with "line N: ..." in error when
// the text does not follow the form or a frame names an image outside the image count.
bool ReadEventText(std::string_view text, EventTableRecord& table, std::string& error);
