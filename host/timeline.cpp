// The show's timeline as a table and as a picture (see timeline.h).
#include "host/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr int kLabelWidth = 320;  // the column of names left of the time axis
constexpr int kAxisWidth = 900;
constexpr int kRowHeight = 20;
constexpr int kTop = 30;  // room for the axis' labels

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A step between grid lines, in seconds, giving at most about twelve lines over span seconds.
double GridStep(double span) {
  for (double step : {0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0})
    if (span / step <= 12.0) return step;
  return 1200.0;
}

}  // namespace

script::Elements SortedByTime(script::Elements elements) {
  std::stable_sort(elements.begin(), elements.end(), [](const script::Element& a, const script::Element& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.load != b.load) return a.load < b.load;
    return a.line < b.line;
  });
  return elements;
}

std::string TimelineTable(const script::Elements& elements) {
  std::string table = Format("%-12s %6s %10s %10s %10s  %s\n", "kind", "line", "load", "start", "end", "file");
  for (const script::Element& e : SortedByTime(elements))
    table += Format("%-12s %6d %10d %10d %10d  %s\n", script::TagWord(e.block), e.line, e.load, e.start, e.end,
                    e.file.c_str());
  return table;
}

std::string TimelineSvg(const script::Elements& elements, int32_t endTime) {
  const script::Elements sorted = SortedByTime(elements);
  // The span: from the earliest time written (0 at the latest) to the show's end.
  int64_t first = 0;
  for (const script::Element& e : sorted) first = std::min<int64_t>({first, e.load, e.start});
  const int64_t last = std::max<int64_t>(endTime, first + 1);
  const double span = double(last - first);
  const auto x = [&](int64_t t) {
    return kLabelWidth + kAxisWidth * double(std::clamp<int64_t>(t, first, last) - first) / span;
  };
  const int width = kLabelWidth + kAxisWidth + 20;
  const int height = kTop + kRowHeight * int(sorted.size()) + 10;

  std::string svg = Format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" font-family=\"sans-serif\" "
      "font-size=\"12\">\n<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n",
      width, height);
  // The time axis: a line and its label each grid step, in seconds.
  const double step = GridStep(span / 100.0);
  for (double s = std::ceil(first / 100.0 / step) * step; s * 100.0 <= double(last); s += step) {
    const double gx = x(int64_t(s * 100.0));
    svg += Format("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#ddd\"/>\n", gx, kTop - 5, gx, height);
    const double label = s == 0.0 ? 0.0 : s;  // no "-0 s"
    svg += Format("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%g s</text>\n", gx, kTop - 10, label);
  }
  int row = 0;
  for (const script::Element& e : sorted) {
    const int y = kTop + kRowHeight * row++;
    const std::string label = std::string(script::TagWord(e.block)) + " " + e.file + " :" + std::to_string(e.line);
    svg += Format("<text x=\"4\" y=\"%d\">%s</text>\n", y + 14, Escaped(label).c_str());
    const std::string times = "load " + std::to_string(e.load) + ", start " + std::to_string(e.start) + ", end " +
                              std::to_string(e.end);
    if (e.start < e.end) {
      const double x0 = x(e.start), x1 = std::max(x(e.end), x0 + 1.0);
      svg += Format(
          "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"#5b8def\"><title>%s</title></rect>\n", x0,
          y + 3, x1 - x0, kRowHeight - 6, Escaped(times).c_str());
    } else {
      svg += Format("<text x=\"%.1f\" y=\"%d\" fill=\"#c00\">never shown (%s)</text>\n", x(e.start), y + 14,
                    Escaped(times).c_str());
    }
    // The load time: a mark where the element's files are read.
    const double lx = x(e.load);
    svg += Format("<path d=\"M%.1f %d l-4 -6 h8 z\" fill=\"#e07b00\"><title>load %d</title></path>\n", lx, y + 9,
                  e.load);
  }
  svg += "</svg>\n";
  return svg;
}
