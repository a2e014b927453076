// The program's message queue: window messages, the quit request and the one-message-per-pass
// retrieval of the main loop. Window events are fed in by a pump that platform/window installs;
// SIGINT and SIGTERM become a quit request.
// Depends on the standard library and POSIX signals.
#pragma once
#include <cstdint>
#include <functional>

namespace os {

enum class MessageType : uint32_t {
  None = 0,
  Destroy = 0x0002,   // the window was closed
  SetCursor = 0x0020,
  KeyDown = 0x0100,
  Quit = 0x0012,
};

constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_F5 = 0x74;

// lparam flag of a key-down: a Shift key was held.
constexpr int64_t kKeyShift = 1;

struct Message {
  MessageType type = MessageType::None;
  uint32_t wparam = 0;  // key code for KeyDown, exit code for Quit
  int64_t lparam = 0;
};

// Adds a message at the end of the queue.
void PostMessage(const Message& message);
// Posts a quit request with the exit code; PeekMessage returns it once the messages queued
// before it have been taken.
void PostQuitMessage(int exitCode);
// Takes the next message without waiting; false when none is queued. Runs the pump first.
bool PeekMessage(Message* out);
// True once a quit request has been posted (and not yet taken).
bool QuitPending();
// Empties the queue and forgets quit requests, a caught signal too (tests run several shows in
// one process).
void ResetMessages();

// From now on SIGINT, SIGTERM and SIGHUP (the terminal hanging up) ask the program to end: the
// next PeekMessage delivers a quit request (once), and QuitSignalled() is true at once, also in
// the middle of a frame, so that long drawing loops stop drawing. A second such signal ends the
// process as usual.
void CatchQuitSignals();
// True once one of those signals has arrived since CatchQuitSignals (until ResetMessages).
bool QuitSignalled();

// Function that moves operating-system events into the queue (installed by platform/window).
void SetEventPump(std::function<void()> pump);

}  // namespace os
