// The headless surface: an OpenGL 4.5 core context on EGL's Mesa surfaceless platform, with no
// window and no default framebuffer. Tests, capture and machines without a display use it.
// Depends on: EGL (through libepoxy).
#include <epoxy/egl.h>

#include "platform/window/window.h"

namespace window {
namespace {

// The surfaceless display, initialised once per process and kept: terminating it would take the
// contexts of other headless surfaces with it.
EGLDisplay SurfacelessDisplay(std::string* error) {
  static EGLDisplay display = EGL_NO_DISPLAY;
  if (display != EGL_NO_DISPLAY) return display;
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    if (error) *error = "EGL: the surfaceless platform is not available";
    return EGL_NO_DISPLAY;
  }
  EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
    if (error) *error = "EGL: cannot initialise the surfaceless display";
    return EGL_NO_DISPLAY;
  }
  display = d;
  return display;
}

// A headless window owns its context, unless it borrows a lent window's (which then stays).
class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(EGLDisplay display, EGLContext context, Size client, bool ownsContext = true)
      : display_(display), context_(context), client_(client), ownsContext_(ownsContext) {}
  ~HeadlessWindow() override {
    if (!ownsContext_) return;
    if (eglGetCurrentContext() == context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
  // A window on this one's context that leaves the context alone when it goes.
  std::unique_ptr<Window> Borrow(Size client) const {
    return std::make_unique<HeadlessWindow>(display_, context_, client, false);
  }

  bool MakeCurrent() override { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }
  Size DrawableSize() const override { return {}; }
  Size ClientSize() const override { return client_; }
  void Swap() override {}
  void SetSwapInterval(int) override {}
  bool Headless() const override { return true; }
  void SetCursorVisible(bool) override {}
  Size DesktopSize() const override { return {1024, 768}; }
  int DesktopRefresh() const override { return 60; }

 private:
  EGLDisplay display_;
  EGLContext context_;
  Size client_;
  bool ownsContext_;
};

const HeadlessWindow* lent = nullptr;  // borrowed from the lender

}  // namespace

void LendHeadless(Window* window) { lent = dynamic_cast<const HeadlessWindow*>(window); }

std::unique_ptr<Window> CreateHeadless(std::string* error, Size clientSize, bool robustAccess) {
  if (lent) {
    std::unique_ptr<Window> borrowed = lent->Borrow(clientSize);
    if (borrowed->MakeCurrent()) return borrowed;
  }
  EGLDisplay display = SurfacelessDisplay(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  if (!eglBindAPI(EGL_OPENGL_API)) {
    if (error) *error = "EGL: desktop OpenGL is not available";
    return nullptr;
  }
  EGLConfig config = EGL_NO_CONFIG_KHR;
  if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) {
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
      if (error) *error = "EGL: no OpenGL configuration";
      return nullptr;
    }
  }
  // Robust buffer access keeps every buffer read of a draw inside its buffer; a driver without it
  // gives a plain context (the device then checks on the CPU).
  EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                             4,
                             EGL_CONTEXT_MINOR_VERSION,
                             5,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK,
                             EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                             EGL_CONTEXT_OPENGL_ROBUST_ACCESS,
                             EGL_TRUE,
                             EGL_NONE};
  if (!robustAccess) contextAttribs[6] = EGL_NONE;
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT && robustAccess) {
    contextAttribs[6] = EGL_NONE;
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
  }
  if (context == EGL_NO_CONTEXT) {
    if (error) *error = "EGL: cannot create an OpenGL 4.5 core context";
    return nullptr;
  }
  auto result = std::make_unique<HeadlessWindow>(display, context, clientSize);
  if (!result->MakeCurrent()) {
    if (error) *error = "EGL: cannot make the context current";
    return nullptr;
  }
  return result;
}

}  // namespace window
