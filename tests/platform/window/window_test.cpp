// The headless context, the translation of window events into messages, the size a window asks
// for and where a presented frame lands in the drawable.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

TEST(WindowTest, ShowWindowAsksForTheDesktopDebugWindowForTheScriptSize) {
  struct Case {
    bool captioned;
    window::Size asked, desktop, expected;
  } cases[] = {
      {false, {800, 600}, {1024, 768}, {1024, 768}},    // full screen covers the desktop without a window manager
      {false, {1600, 1200}, {1280, 720}, {1280, 720}},  // also when the script asks for more
      {false, {800, 600}, {0, 0}, {800, 600}},          // an unknown desktop leaves the asked size
      {false, {0, 0}, {0, 0}, {1, 1}},
      {true, {800, 600}, {1024, 768}, {800, 600}},  // debug mode: the script's size
      {true, {1600, 1200}, {1024, 768}, {1600, 1200}},
      {true, {0, 0}, {1024, 768}, {1, 1}},  // a window has at least one pixel a side
      {true, {-5, 300}, {1024, 768}, {1, 300}},
  };
  for (const Case& c : cases) {
    window::WindowDesc desc;
    desc.width = c.asked.width;
    desc.height = c.asked.height;
    desc.captioned = c.captioned;
    const window::Size size = window::WindowSize(desc, c.desktop);
    EXPECT_EQ(size.width, c.expected.width) << c.captioned << " " << c.asked.width << "x" << c.asked.height;
    EXPECT_EQ(size.height, c.expected.height) << c.captioned << " " << c.asked.width << "x" << c.asked.height;
  }
}

TEST(WindowTest, FrameFillsTheDrawableWithItsAspectKept) {
  struct Case {
    window::Size frame, drawable;
    window::Rect expected;
  } cases[] = {
      {{800, 600}, {1024, 768}, {0, 0, 1024, 768}},     // same aspect: the whole drawable
      {{800, 600}, {1280, 720}, {160, 0, 960, 720}},    // wider drawable: bars left and right
      {{1024, 512}, {1024, 768}, {0, 128, 1024, 512}},  // taller drawable: bars above and below
      {{1920, 1080}, {800, 600}, {0, 75, 800, 450}},    // scaled down
      {{100, 100}, {101, 50}, {25, 0, 50, 50}},         // an odd leftover puts the extra pixel after the frame
      {{3, 2}, {5, 5}, {0, 1, 5, 3}},                   // 3.33 rows round to 3
      {{800, 600}, {800, 600}, {0, 0, 800, 600}},
      {{0, 600}, {1024, 768}, {0, 0, 0, 0}},  // nothing to place, or nowhere to place it
      {{800, 600}, {0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const window::Rect r = window::FitFrame(c.frame, c.drawable);
    const std::string where = std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height) + " in " +
                              std::to_string(c.drawable.width) + "x" + std::to_string(c.drawable.height);
    EXPECT_EQ(r.x, c.expected.x) << where;
    EXPECT_EQ(r.y, c.expected.y) << where;
    EXPECT_EQ(r.width, c.expected.width) << where;
    EXPECT_EQ(r.height, c.expected.height) << where;
  }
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
