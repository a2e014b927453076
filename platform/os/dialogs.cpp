// Message boxes (see dialogs.h): an SDL box when a display exists, else one line on stderr.
#include "platform/os/dialogs.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace os {
namespace {

struct Boxes {
  std::vector<ShownBox> shown;
  int headless = -1;  // -1: decide on first use
};

Boxes& TheBoxes() {
  static Boxes boxes;
  return boxes;
}

// Headless when forced, when the environment asks for it, or when no display is reachable.
bool IsHeadless() {
  Boxes& b = TheBoxes();
  if (b.headless < 0) {
    const char* forced = std::getenv("DEMO_HEADLESS");
    const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    b.headless = (forced && *forced && *forced != '0') || noDisplay ? 1 : 0;
  }
  return b.headless == 1;
}

}  // namespace

void MessageBox(const std::string& text, const std::string& caption) {
  TheBoxes().shown.push_back({caption, text});
  if (!IsHeadless() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) == 0)
    return;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void SetHeadlessMessages(bool headless) { TheBoxes().headless = headless ? 1 : 0; }

const std::vector<ShownBox>& ShownBoxes() { return TheBoxes().shown; }

void ClearShownBoxes() { TheBoxes().shown.clear(); }

}  // namespace os
