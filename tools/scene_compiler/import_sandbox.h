// Work run in a child process under memory and time bounds, so that a crash, a stack overflow, a
// hang or an exhausted bound in it ends the child alone: the caller gets the bytes the work
// returned, or how the child ended. The model import runs this way, since its readers are outside
// code fed outside input. Depends on POSIX (fork, setrlimit, poll) and platform/os (settings).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace scenec {

struct ChildLimits {
  uint64_t memoryBytes = 0;  // address space the child may add to what it inherits; 0: unbounded
  uint64_t cpuSeconds = 0;   // processor time; 0 leaves it unbounded
  uint64_t seconds = 0;      // time from start to end, waits included; 0 waits for ever
  // DEMO_MAX_IMPORT_BYTES, DEMO_MAX_IMPORT_CPU_SECONDS and DEMO_MAX_IMPORT_SECONDS.
  static ChildLimits FromSettings();
};

struct ChildResult {
  enum class End { kDone, kCrashed, kOutOfTime, kOutOfMemory, kNotStarted };
  End end = End::kNotStarted;
  std::string bytes;  // what the work returned, when kDone
  std::string how;    // for kCrashed: the signal or exit status
};

// Runs work in a child process and returns its bytes. A child that throws, dies by a signal or
// exits early is kCrashed; one past its processor time or killed at the time bound kOutOfTime;
// one whose allocation fails kOutOfMemory. The child never writes a core file. Under the address
// sanitizer, which reserves more address space than any bound, the memory bound is not applied.
ChildResult RunInChild(const std::function<std::string()>& work, const ChildLimits& limits);

}  // namespace scenec
