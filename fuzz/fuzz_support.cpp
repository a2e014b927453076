// The fuzz helpers (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "platform/window/headless_device.h"

namespace fuzz {

std::string MemoryFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("fuzz-input", 0);
  if (fd < 0 || ftruncate(fd, 0) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

void EnterShowFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  namespace fs = std::filesystem;
  static char pattern[] = "/tmp/demo-fuzz-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(pattern, ec);
  });
  if (const char* show = std::getenv("DEMO_FUZZ_SHOW")) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(show, ec))
      fs::create_symlink(fs::absolute(entry.path()), fs::path(dir) / entry.path().filename(), ec);
  }
  fs::current_path(dir);
  setenv("DEMO_ALLOW_OUTSIDE", "1", 1);
  os::SetHeadlessMessages(true);
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  std::filesystem::remove(name);  // a link to the show's own file is replaced, not written through
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

IDirect3DDevice8* SharedDevice() {
  static window::HeadlessDevice* shared = [] {
    auto* made = new window::HeadlessDevice;  // kept to the end of the process
    std::string error;
    if (!made->Create(64, 48, D3DFMT_X8R8G8B8, true, &error)) {
      std::fprintf(stderr, "fuzz: no headless device: %s\n", error.c_str());
      std::abort();
    }
    return made;
  }();
  return shared->device.get();
}

void PlayShow() {
  os::ResetMessages();
  os::ClearShownBoxes();
  ManualClockSource clock;
  HostOptions options = HostOptions::Offline(&clock);
  options.backBufferWidth = 64;  // small frames: the fuzzer's time goes to reading, not to pixels
  options.backBufferHeight = 48;
  Host host(options);
  if (host.StartUp()) {
    host.StartTick = ManualClockSource::kStart;
    for (int32_t t : {0, 1, 150, 400, 800, 1199, 300000, INT32_MAX / 10}) {
      clock.SetDemoTime(t);
      host.RenderFrame();
    }
  }
  host.Shutdown();
}

}  // namespace fuzz
