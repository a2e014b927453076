// A queue of finished frames to a worker thread that writes them out (to the encoder's pipe or
// to image files), so drawing the next frame overlaps with writing this one. Frame buffers come
// from a small fixed pool: nothing is allocated per frame, and a full queue holds drawing back.
// Depends on the standard library's threads.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace capture {

class FrameQueue {
 public:
  // Writes one frame (numbered from 0 in submission order); false when it failed.
  using Consumer = std::function<bool(const uint32_t* frame, int64_t index)>;

  // pixels: size of one frame; depth: frames that can wait. Starts the worker thread.
  FrameQueue(size_t pixels, int depth, Consumer consume);
  // Closes the queue (see Close).
  ~FrameQueue();
  FrameQueue(const FrameQueue&) = delete;
  FrameQueue& operator=(const FrameQueue&) = delete;

  // A buffer to fill; waits while every buffer is queued.
  uint32_t* Acquire();
  // Queues a filled buffer from Acquire.
  void Submit(uint32_t* frame);
  // True once a frame could not be written; later frames are given back unwritten.
  bool Failed() const;
  // Waits until every queued frame is written and ends the thread. True when all were written.
  bool Close();
  // Seconds the worker spent writing.
  double BusySeconds() const;

 private:
  void Work();

  Consumer consume_;
  std::vector<std::unique_ptr<uint32_t[]>> buffers_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t*> free_;
  std::deque<uint32_t*> queued_;
  int64_t next_ = 0;
  bool closing_ = false;
  bool failed_ = false;
  double busy_ = 0.0;
  std::thread worker_;
};

}  // namespace capture
