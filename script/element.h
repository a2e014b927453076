// One element of the show as its author wrote it: the kind of block, the file it shows, the script
// line of its block and its times. Each player lists its elements, so the timeline, the debug
// overlay and the author's check of times read one list.
// Depends on: script/tags (the blocks).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "script/tags.h"

namespace script {

struct Element {
  Block block = Block::Image;
  std::string file;  // as written in the script
  int line = 0;      // of the block's tag in demo.ini
  int32_t load = 0;  // when its files are read (DemoTime)
  int32_t start = 0;
  int32_t end = 0;
};

using Elements = std::vector<Element>;

// Says, at each element's line, the times that cannot work: a start at or after its end (never
// shown), a start at or after the show's end time (never reached), a load after the first time it
// could be drawn (it appears late).
void CheckElementTimes(const Elements& elements, int32_t showEnd);

}  // namespace script
