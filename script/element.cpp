// The author's check of the elements' times (see element.h).
#include "script/element.h"

#include <algorithm>

#include "script/diagnostics.h"
#include "script/script_file.h"

namespace script {
namespace {

// The first DemoTime an element may be drawn: the zoom and the animations draw only after their
// start, the rest from it; nothing is drawn before the show's first frame at 0.
int64_t FirstShown(const Element& e) {
  const bool strict = e.block == Block::RadialZoom || e.block == Block::Animation;
  return std::max<int64_t>(int64_t{e.start} + (strict ? 1 : 0), 0);
}

}  // namespace

void CheckElementTimes(const Elements& elements, int32_t showEnd) {
  for (const Element& e : elements) {
    const std::string where = std::string(kScriptName) + ":" + std::to_string(e.line);
    const std::string what = std::string(TagWord(e.block)) + " " + e.file;
    if (e.start >= e.end)
      Report(where, what + " starts at " + std::to_string(e.start) + ", at or after its end " + std::to_string(e.end) +
                        ": it is never shown");
    else if (e.start >= showEnd)
      Report(where, what + " starts at " + std::to_string(e.start) + ", at or after the show's <END> " +
                        std::to_string(showEnd) + ": it is never reached");
    else if (e.load > FirstShown(e))
      Report(where, what + " loads at " + std::to_string(e.load) + ", after its start " + std::to_string(e.start) +
                        ": it appears late");
  }
}

}  // namespace script
