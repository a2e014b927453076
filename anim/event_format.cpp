// The event table's binary entry writer and text reader (see event_format.h).
#include "anim/event_format.h"

#include <charconv>
#include <algorithm>
#include <cstring>

namespace {

// The same little-endian order that ParseTable reads.
void PutLe32(std::vector<uint8_t>& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

// A zero-terminated text field of size bytes.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
  // Always leaves at least one zero: a 300-character name in a 256-byte field keeps 255 characters
  // and one zero, and a 10-character one gets 246 zeros.
  const size_t n = std::min(text.size(), size - 1);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<long>(n));
  out.insert(out.end(), size - n, 0);
}

std::string_view Trim(std::string_view s) {
  // Spaces and tabs plus CR, form feed and vertical tab; newline is absent because lines arrive
  // already split.
  const char* space = " \t\r\f\v";
  const size_t a = s.find_first_not_of(space);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(space) - a + 1);
}

// Line-by-line reader of the text form that remembers the line number for messages.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}

  // The next line as written (without its line end); false at the end of the text.
  bool Raw(std::string_view& line) {
    // A text ending with a newline gives no empty last line, since pos_ then equals the size.
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find('\n', pos_);
    line = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    // Drops the CR of a CRLF line end, so such files read the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    // Counted for every line read, blank ones included, so messages give the line as it stands in
    // the file.
    ++number_;
    return true;
  }

  // The next non-empty line, trimmed; false at the end of the text.
  bool Next(std::string_view& line) {
    while (Raw(line)) {
      line = Trim(line);
      if (!line.empty()) return true;
    }
    return false;
  }

  int Number() const { return number_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 0;
};

bool ParseInt(std::string_view s, int32_t& v) {
  // from_chars does not take a leading plus sign, so one is removed here: "+5" reads as 5, while
  // "+" alone is left empty and fails.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string must be used: "12x" fails, and so does a number outside int32_t.
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Three whole numbers separated by spaces or tabs: image, x, y.
bool ParseFrameLine(std::string_view line, int32_t (&values)[3]) {
  for (int32_t& v : values) {
    line = Trim(line);
    // Each token ends at the next space or tab: "3 10 -5" gives 3, 10 and -5, while "3 10" fails
    // on the empty third token and "3 10 -5 7" fails on the leftover.
    const size_t cut = line.find_first_of(" \t");
    if (!ParseInt(line.substr(0, cut), v)) return false;
    line = cut == std::string_view::npos ? std::string_view() : line.substr(cut);
  }
  return Trim(line).empty();
}

}  // namespace

// The layout ParseTable reads: version byte, image count, event count, then per event its name,
// frame count and frames.
std::vector<uint8_t> WriteEventTable(const EventTableRecord& table) {
  std::vector<uint8_t> out;
  out.push_back(table.version);
  PutLe32(out, table.imageCount);
  PutLe32(out, static_cast<int32_t>(table.events.size()));
  for (const EventRecord& event : table.events) {
    PutText(out, event.name, kEventNameSize);
    PutLe32(out, static_cast<int32_t>(event.frames.size()));
    for (const EventFrameRecord& frame : event.frames) {
      PutLe32(out, frame.x);
      PutLe32(out, frame.y);
      PutLe32(out, frame.image);
      out.push_back(frame.flag);
      PutText(out, frame.text1, kEventTextSize);
      PutText(out, frame.text2, kEventTextSize);
    }
  }
  return out;
}

bool ReadEventText(std::string_view text, EventTableRecord& table, std::string& error) {
  TextLines lines(text);
  std::string_view line;
  // Uses the number of the last line read, so the message points at the line that failed, or at
  // the last line when the text ran out.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lines.Number()) + ": " + what;
    return false;
  };
  auto expectWord = [&](const char* word) {
    if (!lines.Next(line)) return fail(std::string("expected ") + word + ", found the end of the text");
    if (line != word) return fail(std::string("expected ") + word + ", found \"" + std::string(line) + "\"");
    return true;
  };
  auto expectNumber = [&](const char* what, int32_t lowest, int32_t highest, int32_t& v) {
    if (!lines.Next(line)) return fail(std::string("expected ") + what + ", found the end of the text");
    if (!ParseInt(line, v) || v < lowest || v > highest)
      return fail(std::string(what) + " must be a whole number from " + std::to_string(lowest) + " to " +
                  std::to_string(highest) + ", found \"" + std::string(line) + "\"");
    return true;
  };

  // Cleared first; on failure table keeps whatever was read before the error.
  table = EventTableRecord{};
  int32_t version = 0, eventCount = 0;
  // Evaluation stops at the first failure, leaving that failure's message in error.
  if (!expectWord("<EV2>") || !expectWord("VERSION") || !expectNumber("the version", 0, 255, version) ||
      !expectWord("FRAMES") || !expectNumber("the image count", 0, kEventMaxImages, table.imageCount) ||
      !expectWord("EVENTS") || !expectNumber("the event count", 0, 1 << 20, eventCount))
    return false;
  table.version = static_cast<uint8_t>(version);
  for (int32_t e = 0; e < eventCount; ++e) {
    EventRecord event;
    if (!expectWord("EVENT") || !expectWord("NAME")) return false;
    // The name is taken with Raw, untrimmed and even when blank, so leading or trailing spaces and
    // an empty name come through as written.
    if (!lines.Raw(line)) return fail("expected the event name, found the end of the text");
    // Leaves room for the zero that PutText writes at the end of the field.
    if (line.size() >= kEventNameSize) return fail("the event name is longer than 255 characters");
    event.name = std::string(line);
    int32_t frameCount = 0;
    if (!expectWord("FRAMECOUNT") || !expectNumber("the frame count", 0, 1 << 20, frameCount) ||
        !expectWord("TABLE"))
      return false;
    for (int32_t k = 0; k < frameCount; ++k) {
      if (!lines.Next(line)) return fail("expected a frame \"image x y\", found the end of the text");
      int32_t values[3] = {};
      if (!ParseFrameLine(line, values)) return fail("expected a frame \"image x y\", found \"" + std::string(line) + "\"");
      // Checked against the image count read above, so every frame names one of the images the
      // table declares.
      if (values[0] < 0 || values[0] >= table.imageCount)
        return fail("frame image " + std::to_string(values[0]) + " is not one of the " +
                    std::to_string(table.imageCount) + " images");
      EventFrameRecord frame;
      frame.image = values[0];
      frame.x = values[1];
      frame.y = values[2];
      event.frames.push_back(frame);
    }
    table.events.push_back(std::move(event));
  }
  // Anything after the closing tag is not read.
  return expectWord("</EV2>");
}
