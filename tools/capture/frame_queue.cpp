// The frame queue (see frame_queue.h).
#include "tools/capture/frame_queue.h"

#include <chrono>

namespace capture {

FrameQueue::FrameQueue(size_t pixels, int depth, Consumer consume) : consume_(std::move(consume)) {
  // One buffer more than the queue holds: the one being filled.
  for (int i = 0; i <= depth; ++i) {
    buffers_.push_back(std::make_unique<uint32_t[]>(pixels));
    free_.push_back(buffers_.back().get());
  }
  worker_ = std::thread(&FrameQueue::Work, this);
}

FrameQueue::~FrameQueue() { Close(); }

uint32_t* FrameQueue::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return !free_.empty(); });
  uint32_t* frame = free_.back();
  free_.pop_back();
  return frame;
}

void FrameQueue::Submit(uint32_t* frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(frame);
  changed_.notify_all();
}

bool FrameQueue::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

double FrameQueue::BusySeconds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}

bool FrameQueue::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  return !failed_;
}

void FrameQueue::Work() {
  for (;;) {
    uint32_t* frame;
    int64_t index;
    bool failed;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return closing_ || !queued_.empty(); });
      if (queued_.empty()) return;
      frame = queued_.front();
      queued_.pop_front();
      index = next_++;
      failed = failed_;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!failed) failed = !consume_(frame, index);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = failed_ || failed;
    busy_ += seconds;
    free_.push_back(frame);
    changed_.notify_all();
  }
}

}  // namespace capture
