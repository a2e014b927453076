// The debug overlay: frame rate, frame count, the timer (in hundredths and in seconds), whether
// the show is paused, the last problem said (for a few seconds), and every active element of the
// show with its file and script line, drawn in debug mode over everything else. Texts are
// measured, so a label and its number never overlap, and each element has a line of its own
// inside the back buffer whatever its size. Nothing here allocates.
// Depends on: host.h (debug font, settings, the show's elements), script/diagnostics.
#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "platform/os/report.h"
#include "script/diagnostics.h"

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 8;                // between a text and the next one on its line
constexpr int kLayerLineY = 700;       // where the lowest element's line sits when the buffer is tall enough
constexpr int kFirstElementY = 160;    // the highest an element's line may sit, below the problem's line
constexpr int kProblemLineY = 130;     // the last problem's line, under the timer
constexpr uint32_t kProblemShownMs = 5000;

}  // namespace

void Host::RenderDebugOverlay() {
  CFont* DebugFont = show->DebugFont.get();
  char text[128];
  // Label, then its value right after the label's measured width.
  auto labelled = [&](const char* label, const char* value, int y) {
    DebugFont->Print(label, kMargin, y);
    const int x = kMargin + std::max(DebugFont->Extent(label).width, 40);
    DebugFont->Print(value, x, y);
    return x + DebugFont->Extent(value).width;
  };

  std::snprintf(text, sizeof text, "%u", FramesPerSecond);
  labelled("FPS: ", text, 10);
  std::snprintf(text, sizeof text, "%u", FrameCount);
  DebugFont->Print(text, kMargin, 50);
  std::snprintf(text, sizeof text, "%u (%u.%02u s)", ClockTime, ClockTime / 100u, ClockTime % 100u);
  const int timerEnd = labelled("timer: ", text, 100);
  if (paused_) DebugFont->Print("paused", timerEnd + 2 * kGap, 100);

  // The last problem said stays on screen for a few seconds under the timer.
  // Counted each frame; the lines are copied only when one was added.
  if (os::SaidCount() != problemsSeen_) {
    const std::vector<std::string> reported = script::Reported();
    problemsSeen_ = reported.size();
    if (!reported.empty()) {
      os::StoreName(lastProblem_, sizeof lastProblem_, reported.back());
      lastProblemTick_ = clock_->Tick();
    }
  }
  if (lastProblem_[0] && clock_->Tick() - lastProblemTick_ < kProblemShownMs)
    DebugFont->Print(lastProblem_, kMargin, kProblemLineY);

  // The active elements, one line each, from the lowest line upward: its usual place when it
  // fits, else the lowest line inside the buffer. Lines that would reach the problem's line are
  // left out and counted on the top line.
  int width = 0, height = 0;
  BackBufferSize(settings, options_, &width, &height);
  const int lineHeight = std::max(DebugFont->Extent("Ag").height, 1);
  const int bottom = std::max(0, std::min(kLayerLineY, height - lineHeight - kMargin / 2));
  const int lines = std::max(1, (bottom - kFirstElementY) / lineHeight + 1);
  const auto on = [&](const script::Element& e) { return e.start <= DemoTime && DemoTime < e.end; };
  const int active = static_cast<int>(std::count_if(show->Elements().begin(), show->Elements().end(), on));
  int row = 0;
  for (const script::Element& e : show->Elements()) {
    if (!on(e)) continue;
    if (active > lines && row == lines - 1) {
      std::snprintf(text, sizeof text, "... %d more", active - row);
      DebugFont->Print(text, kMargin, bottom - row * lineHeight);
      break;
    }
    std::snprintf(text, sizeof text, "%s %.40s :%d", script::TagWord(e.block), e.file.c_str(), e.line);
    DebugFont->Print(text, kMargin, bottom - row * lineHeight);
    ++row;
  }
}
