// The program's message queue (see messages.h). Single-threaded: the main loop, the window
// procedure and the readers all run on the main thread.
#include "platform/os/messages.h"

#include <signal.h>

#include <atomic>
#include <deque>
#include <utility>

namespace os {
namespace {

struct Queue {
  std::deque<Message> messages;
  bool quitPending = false;
  int quitCode = 0;
  std::function<void()> pump;
};

Queue& TheQueue() {
  static Queue queue;
  return queue;
}

// Set by the signal handler, so only a lock-free atomic; read at any time by QuitSignalled.
std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal flag must be safe in a handler");
// Whether the caught signal has been turned into a quit request yet (main thread only).
bool signalDelivered = false;

void OnQuitSignal(int) { signalled.store(true, std::memory_order_relaxed); }

}  // namespace

void PostMessage(const Message& message) { TheQueue().messages.push_back(message); }

void PostQuitMessage(int exitCode) {
  // Like a thread's quit flag: the request is delivered after the queued messages, once.
  Queue& q = TheQueue();
  q.quitPending = true;
  q.quitCode = exitCode;
}

bool PeekMessage(Message* out) {
  Queue& q = TheQueue();
  if (q.pump) q.pump();
  if (QuitSignalled() && !signalDelivered) {
    signalDelivered = true;
    PostQuitMessage(0);
  }
  if (!q.messages.empty()) {
    *out = q.messages.front();
    q.messages.pop_front();
    return true;
  }
  if (q.quitPending) {
    q.quitPending = false;
    *out = Message{MessageType::Quit, static_cast<uint32_t>(q.quitCode), 0};
    return true;
  }
  return false;
}

bool QuitPending() { return TheQueue().quitPending; }

void ResetMessages() {
  Queue& q = TheQueue();
  q.messages.clear();
  q.quitPending = false;
  q.quitCode = 0;
  signalled.store(false, std::memory_order_relaxed);
  signalDelivered = false;
}

void CatchQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and waits go on; the handler is then reset, so a second signal ends the
  // process even when a frame never finishes.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool QuitSignalled() { return signalled.load(std::memory_order_relaxed); }

void SetEventPump(std::function<void()> pump) { TheQueue().pump = std::move(pump); }

}  // namespace os
