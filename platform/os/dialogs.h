// Message boxes: a real box with one OK button when a display exists, otherwise (tests, headless
// rendering, no display) one line "CAPTION: text" on standard error. Every box is recorded so a
// test can assert it; a headless run never blocks.
// Depends on: SDL2.
#pragma once
#include <string>
#include <vector>

namespace os {

struct ShownBox {
  std::string caption;
  std::string text;
};

// Shows a box with one OK button. Owner windows are not needed and not taken.
void MessageBox(const std::string& text, const std::string& caption);

// Forces the headless form (set by demo-render and tests; also chosen when no display exists).
void SetHeadlessMessages(bool headless);

// Boxes shown so far in this process, oldest first.
const std::vector<ShownBox>& ShownBoxes();
void ClearShownBoxes();

}  // namespace os
