// Moves SDL's pending events into the program's message queue: keys as key-downs with a
// virtual-key-like code and the Shift state, closing the window as a destroy message.
// Depends on: SDL2, platform/os.
#include <SDL.h>

#include "platform/os/messages.h"
#include "platform/window/window.h"

namespace window {
namespace {

// Virtual-key code of an SDL key: letters upper case, digits, F1..F12, a few named keys; other
// keys keep their SDL code.
uint32_t KeyCode(SDL_Keycode key) {
  if (key == SDLK_ESCAPE) return os::VK_ESCAPE;
  if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + static_cast<uint32_t>(key - SDLK_F1);
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<uint32_t>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<uint32_t>(key - SDLK_0);
  switch (key) {
    case SDLK_RETURN: return 0x0D;
    case SDLK_SPACE: return 0x20;
    case SDLK_TAB: return 0x09;
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    default: return static_cast<uint32_t>(key);
  }
}

}  // namespace

void PumpEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        os::PostMessage({os::MessageType::KeyDown, KeyCode(event.key.keysym.sym),
                         (event.key.keysym.mod & KMOD_SHIFT) ? os::kKeyShift : 0});
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) os::PostMessage({os::MessageType::Destroy, 0, 0});
        break;
      case SDL_QUIT:
        os::PostMessage({os::MessageType::Destroy, 0, 0});
        break;
      default:
        break;
    }
  }
}

}  // namespace window
