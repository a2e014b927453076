// Sizes and placements of windows and presented frames: the size a window asks the system for,
// and where a frame lands in a drawable with its aspect kept.
// Depends on: platform/window/window.h.
#include <algorithm>

#include "platform/window/window.h"

namespace window {

Size WindowSize(const WindowDesc& desc, Size desktop) {
  Size size{desc.width, desc.height};
  if (!desc.captioned && desktop.width > 0 && desktop.height > 0) size = desktop;
  return {std::max(size.width, 1), std::max(size.height, 1)};
}

Rect FitFrame(Size frame, Size drawable) {
  if (frame.width <= 0 || frame.height <= 0 || drawable.width <= 0 || drawable.height <= 0) return {};
  const double scale = std::min(static_cast<double>(drawable.width) / frame.width,
                                static_cast<double>(drawable.height) / frame.height);
  const int width = static_cast<int>(frame.width * scale + 0.5), height = static_cast<int>(frame.height * scale + 0.5);
  return {(drawable.width - width) / 2, (drawable.height - height) / 2, width, height};
}

}  // namespace window
