// Work in a bounded child process (see import_sandbox.h).
#include "tools/scene_compiler/import_sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/os/settings.h"

#if defined(__SANITIZE_ADDRESS__)
#define DEMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DEMO_ADDRESS_SANITIZER 1
#endif
#endif

namespace scenec {
namespace {

// The child's exit status when an allocation failed.
constexpr int kOutOfMemoryStatus = 86;
constexpr int kFailedStatus = 87;

void Limit(int resource, uint64_t soft, uint64_t hard) {
  const rlimit limit{rlim_t(soft), rlim_t(hard)};
  setrlimit(resource, &limit);
}

[[noreturn]] void OutOfMemory() { _exit(kOutOfMemoryStatus); }

#ifndef DEMO_ADDRESS_SANITIZER
// The address space the process holds now, in bytes (0 when unknown).
uint64_t AddressSpace() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long long pages = 0;
  if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * uint64_t(sysconf(_SC_PAGESIZE));
}
#endif

// The child: bounds, the work, its bytes down the pipe. It leaves by _exit, so nothing of the
// parent's (buffered output, exit handlers) runs twice.
[[noreturn]] void Child(int fd, const std::function<std::string()>& work, const ChildLimits& limits) {
  Limit(RLIMIT_CORE, 0, 0);
#ifndef DEMO_ADDRESS_SANITIZER
  // On top of what the child inherits, so the bound is the import's own, whatever the caller holds.
  if (limits.memoryBytes) {
    const uint64_t bound = AddressSpace() + limits.memoryBytes;
    Limit(RLIMIT_AS, bound, bound);
  }
#endif
  if (limits.cpuSeconds) Limit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1);
  std::set_new_handler(OutOfMemory);
  std::string bytes;
  try {
    bytes = work();
  } catch (const std::bad_alloc&) {
    OutOfMemory();
  } catch (...) {
    _exit(kFailedStatus);
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(kFailedStatus);
    done += size_t(n);
  }
  _exit(0);
}

}  // namespace

ChildLimits ChildLimits::FromSettings() {
  return {os::MaxImportBytes(), os::MaxImportCpuSeconds(), os::MaxImportSeconds()};
}

ChildResult RunInChild(const std::function<std::string()>& work, const ChildLimits& limits) {
  ChildResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    Child(fds[1], work, limits);
  }
  close(fds[1]);

  // Read until the child closes its end; past the time bound it is killed.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.seconds);
  bool killed = false;
  char buffer[65536];
  for (;;) {
    int wait = -1;
    if (limits.seconds) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        kill(pid, SIGKILL);
        killed = true;
        break;
      }
      wait = int(std::min<long long>(left, 60000));
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, wait);
    if (ready < 0 && errno != EINTR) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (ready <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.bytes.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (killed) {
    result.end = ChildResult::End::kOutOfTime;
  } else if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    result.end = signal == SIGXCPU ? ChildResult::End::kOutOfTime : ChildResult::End::kCrashed;
    const char* name = strsignal(signal);
    result.how = name ? name : "signal " + std::to_string(signal);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus) {
    result.end = ChildResult::End::kOutOfMemory;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.end = ChildResult::End::kDone;
    return result;
  } else {
    result.end = ChildResult::End::kCrashed;
    result.how = "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  result.bytes.clear();
  return result;
}

}  // namespace scenec
