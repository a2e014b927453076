// The headless context and the translation of window events into messages.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/os/messages.h"
#include "platform/window/window.h"

namespace {

TEST(WindowTest, HeadlessContextIsOpenGL45CoreWithoutDrawable) {
  std::string error;
  auto window = window::CreateHeadless(&error, {320, 200});
  ASSERT_TRUE(window) << error;
  EXPECT_TRUE(window->Headless());
  EXPECT_TRUE(window->MakeCurrent());
  EXPECT_GE(epoxy_gl_version(), 45);
  EXPECT_EQ(window->ClientSize().width, 320);
  EXPECT_EQ(window->ClientSize().height, 200);
  EXPECT_EQ(window->DrawableSize().width, 0);
  EXPECT_EQ(window->DesktopSize().width, 1024);
  EXPECT_EQ(window->DesktopSize().height, 768);
  // A second context in the same process works alongside the first.
  auto second = window::CreateHeadless(&error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->ClientSize().width, 1024);
  EXPECT_TRUE(window->MakeCurrent());
}

TEST(WindowTest, EventsBecomeMessages) {
  os::ResetMessages();
  window::PumpEvents();  // without SDL video: nothing happens
  os::Message m;
  EXPECT_FALSE(os::PeekMessage(&m));

  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  struct Case {
    SDL_Keycode key;
    uint32_t code;
  } keys[] = {{SDLK_ESCAPE, os::VK_ESCAPE}, {SDLK_F4, os::VK_F4}, {SDLK_a, 'A'}, {SDLK_5, '5'}};
  for (const Case& k : keys) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k.key;
    SDL_PushEvent(&e);
  }
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  window::PumpEvents();
  for (const Case& k : keys) {
    ASSERT_TRUE(os::PeekMessage(&m));
    EXPECT_EQ(m.type, os::MessageType::KeyDown);
    EXPECT_EQ(m.wparam, k.code);
  }
  ASSERT_TRUE(os::PeekMessage(&m));
  EXPECT_EQ(m.type, os::MessageType::Destroy);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
