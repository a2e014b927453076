// The show's timeline for its author: every element of the show (kind, file, script line, load,
// start, end) sorted by time, as a table of text or as an SVG picture with one row per element on
// a time axis in seconds.
// Depends on: script/element.
#pragma once
#include <cstdint>
#include <string>

#include "script/element.h"

// Elements by start, then load, then script line.
script::Elements SortedByTime(script::Elements elements);
// The table: a header line, then one line per element; times in hundredths as the script writes them.
std::string TimelineTable(const script::Elements& elements);
// The picture: rows of bars from start to end over the show's span to endTime (elements past it are
// cut at the edge with their times written), the load time a mark on the row, a second grid.
std::string TimelineSvg(const script::Elements& elements, int32_t endTime);
