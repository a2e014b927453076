// Where the device draws and presents: an SDL2 window with an OpenGL 4.5 core context, or a
// headless EGL (Mesa surfaceless) context with no window at all. Window events become messages
// in the queue of platform/os (Escape and F4 as key-downs, closing as a destroy message).
// Depends on: SDL2, EGL, libepoxy, platform/os.
#pragma once
#include <memory>
#include <string>

namespace window {

struct Size {
  int width = 0;
  int height = 0;
};

// A rectangle of a drawable in pixels, x and y its corner nearest the origin.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowDesc {
  std::string title = "Demo";
  int width = 1024;
  int height = 768;
  bool captioned = true;  // debug mode: a captioned window; otherwise full-screen desktop, cursor hidden
};

// The size a window asks the system for. A show's full-screen window asks for the whole desktop:
// its drawable is reported at the desktop's size whether or not full screen was carried out, and
// where no window manager carries it out the window keeps the size it asked for, so only asking
// for the desktop keeps the picture from being cropped. Debug mode asks for the script's size.
// A size of 0 x 0 is legal for the script; a window has at least one pixel a side. An unknown
// desktop (0 x 0) leaves the asked size.
Size WindowSize(const WindowDesc& desc, Size desktop);

// Where a frame lands in a drawable: scaled as large as fits with its aspect kept and centred,
// the rest of the drawable left for black bars. Empty when either has no pixels.
Rect FitFrame(Size frame, Size drawable);

class Window {
 public:
  virtual ~Window() = default;
  // Makes the OpenGL context current on this thread.
  virtual bool MakeCurrent() = 0;
  // Size of the visible drawable in pixels; headless surfaces report 0 x 0.
  virtual Size DrawableSize() const = 0;
  // Size the window asked for (the client area).
  virtual Size ClientSize() const = 0;
  // Shows what was drawn to the default framebuffer; a no-op headless.
  virtual void Swap() = 0;
  virtual void SetSwapInterval(int interval) = 0;
  virtual bool Headless() const = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // Moves the cursor to a point of the client area; a no-op headless.
  virtual void SetCursorPosition(int x, int y) {}
  // Size and refresh rate of the desktop the window is on (headless: 1024 x 768, 60 Hz).
  virtual Size DesktopSize() const = 0;
  virtual int DesktopRefresh() const = 0;
};

// Opens an SDL window with a GL 4.5 core context; null with a message in error on failure, and
// noDisplay (when given) set when the failure is that there is no display to open it on.
std::unique_ptr<Window> CreateSdlWindow(const WindowDesc& desc, std::string* error, bool* noDisplay = nullptr);

// Creates a headless GL 4.5 core context on EGL's surfaceless platform; null on failure.
// clientSize stands in for the client area a windowed device takes its back-buffer size from.
// The context has robust buffer access where the driver gives it, unless robustAccess is false.
std::unique_ptr<Window> CreateHeadless(std::string* error, Size clientSize = {1024, 768}, bool robustAccess = true);
// Lends a headless window to every later CreateHeadless: the call then gives a window on the
// lent one's context (with its own client size) instead of making a context, and destroying it
// leaves the context alone. Many shows played one after another in one process thus make no
// context each. The lender keeps the window; null stops lending.
void LendHeadless(Window* window);

// Translates pending SDL events into messages of platform/os. Installed as the queue's pump.
void PumpEvents();

}  // namespace window
