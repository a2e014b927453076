// The fuzz helpers (see fuzz_support.h).
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/host.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "platform/window/headless_device.h"
#include "script/diagnostics.h"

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

namespace {

// A headless 64 x 48 device of a back-buffer format, with a depth buffer as the shows ask, and its
// window, lent to every later CreateDevice of the same buffers (see LendDevice). Each is made once
// and kept to the end of the process (listed in a static vector, so leak detection finds it
// reachable).
struct KeptDevice {
  window::HeadlessDevice made;
  D3DFORMAT format;
};

std::vector<KeptDevice*>& Kept() {
  static auto* const kept = new std::vector<KeptDevice*>;
  return *kept;
}

KeptDevice* KeepDevice(D3DFORMAT format) {
  auto* kept = new KeptDevice{{}, format};
  std::string error;
  if (!kept->made.Create(64, 48, format, true, &error)) {
    std::fprintf(stderr, "fuzz: no headless device: %s\n", error.c_str());
    std::abort();
  }
  LendDevice(kept->made.device.get());
  Kept().push_back(kept);
  return kept;
}

KeptDevice* Shared() {
  static KeptDevice* const kept = KeepDevice(D3DFMT_X8R8G8B8);
  return kept;
}

}  // namespace

IDirect3DDevice8* SharedDevice() { return Shared()->made.device.get(); }

void ResetKeptDevices() {
  for (KeptDevice* kept : Kept()) {
    // Asking for a device of the kept one's buffers gets the kept one back, reset (see LendDevice).
    D3DPRESENT_PARAMETERS params = window::HeadlessParams(kept->format, true);
    Ref<IDirect3DDevice8> again;
    const HRESULT result = kept->made.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, kept->made.window.get(),
                                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, again.put());
    // Another device means the input still holds the kept one: a reference it never released.
    if (FAILED(result) || again.get() != kept->made.device.get()) {
      std::fprintf(stderr, "fuzz: the input still holds a reference to a kept device\n");
      std::abort();
    }
  }
}

void PlayShow() {
  // The shows draw on kept devices (a debug show's back buffer is X8R8G8B8, another's A8R8G8B8),
  // each reset to a fresh device's state when the next show's host creates its device; the
  // host's window is one on the shared device's context, so no show makes a context either.
  static KeptDevice* const withAlpha = [] {
    window::LendHeadless(Shared()->made.window.get());
    return KeepDevice(D3DFMT_A8R8G8B8);
  }();
  (void)withAlpha;
  {
    ManualClockSource clock;
    HostOptions options = HostOptions::Offline(&clock);
    options.backBufferWidth = 64;  // small frames: the fuzzer's time goes to reading, not to pixels
    options.backBufferHeight = 48;
    Host host(options);
    if (host.StartUp()) {
      host.StartTick = ManualClockSource::kStart;
      // The first frame (where scenes load), the second, one within the sample's timeline, its
      // last, and one far past the end (times that overflow careless arithmetic). Frames between
      // these reached no further code in a replayed corpus and cost a fifth of an input's time.
      for (int32_t t : {0, 1, 400, 1199, INT32_MAX / 10}) {
        clock.SetDemoTime(t);
        host.RenderFrame();
      }
    }
    host.Shutdown();
  }
  ResetKeptDevices();
  // What the show said goes with it, so the next input starts as the first did: its problems are
  // reported again, and what reporting them allocated is freed within the input.
  os::ResetMessages();
  os::ClearShownBoxes();
  script::ForgetReported();
}

}  // namespace fuzz
