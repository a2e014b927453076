// The program's message queue (see messages.h). Single-threaded: the main loop, the window
// procedure and the readers all run on the main thread.
#include "platform/os/messages.h"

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
}

void SetEventPump(std::function<void()> pump) { TheQueue().pump = std::move(pump); }

}  // namespace os
