// The on-screen window: an SDL2 window with an OpenGL 4.5 core context. Debug mode gets a
// captioned window of the asked size; otherwise a full-screen desktop window without a cursor,
// asked at the desktop's size so that it covers the screen also where no window manager carries
// out full screen.
// Depends on: SDL2, platform/os (the event pump is installed into its message queue).
#include <SDL.h>

#include "platform/os/messages.h"
#include "platform/window/window.h"

namespace window {
namespace {

class SdlWindow final : public Window {
 public:
  SdlWindow(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~SdlWindow() override {
    os::SetEventPump(nullptr);
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
  }

  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }

  Size DrawableSize() const override {
    Size s;
    SDL_GL_GetDrawableSize(window_, &s.width, &s.height);
    return s;
  }

  Size ClientSize() const override {
    Size s;
    SDL_GetWindowSize(window_, &s.width, &s.height);
    return s;
  }

  void Swap() override { SDL_GL_SwapWindow(window_); }
  void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
  bool Headless() const override { return false; }
  void SetCursorVisible(bool visible) override { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }
  void SetCursorPosition(int x, int y) override { SDL_WarpMouseInWindow(window_, x, y); }

  Size DesktopSize() const override {
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) return {1024, 768};
    return {mode.w, mode.h};
  }

  int DesktopRefresh() const override {
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0 || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
  }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<Window> CreateSdlWindow(const WindowDesc& desc, std::string* error, bool* noDisplay) {
  if (noDisplay) *noDisplay = false;
  auto fail = [&](const char* what) -> std::unique_ptr<Window> {
    if (error) *error = std::string(what) + ": " + SDL_GetError();
    return nullptr;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (noDisplay) *noDisplay = true;
    return fail("no display (SDL video)");
  }
  // Without a display SDL may fall back to a driver that shows nothing; a window there would play
  // the show invisibly.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (noDisplay) *noDisplay = true;
    if (error) *error = std::string("no display (the only video driver is '") + driver + "')";
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The device draws into its own framebuffer; the window only receives finished frames.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  // Robust buffer access keeps every buffer read of a draw inside its buffer.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
  if (!desc.captioned) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
  SDL_Rect bounds{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &bounds) != 0) bounds = SDL_Rect{0, 0, 0, 0};
  const Size size = WindowSize(desc, {bounds.w, bounds.h});
  SDL_Window* sdlWindow = SDL_CreateWindow(desc.title.c_str(), bounds.x, bounds.y, size.width, size.height, flags);
  if (!sdlWindow) return fail("window");
  SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
  if (!context) {
    // A driver without robust access gives a plain context (the device then checks on the CPU).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    context = SDL_GL_CreateContext(sdlWindow);
  }
  if (!context) {
    SDL_DestroyWindow(sdlWindow);
    return fail("OpenGL 4.5 context");
  }
  auto result = std::make_unique<SdlWindow>(sdlWindow, context);
  if (!desc.captioned) result->SetCursorVisible(false);
  os::SetEventPump(&PumpEvents);
  return result;
}

}  // namespace window
