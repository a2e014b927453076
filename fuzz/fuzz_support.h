// Helpers shared by the fuzz targets: the input as a file held in memory (for the readers whose
// contract is a file name), a show folder to play a fuzzed script or description in, and one
// headless device for the targets that need a device but not a show.
// Depends on: host (the headless show), platform/window (the headless device), the standard library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d/device.h"

namespace fuzz {

// The bytes as the contents of an anonymous in-memory file (memfd); returns a name that opens it
// ("/proc/self/fd/N"). The same file is reused, rewritten, on every call.
std::string MemoryFile(const uint8_t* data, size_t size);

// Makes the current directory a private folder that links every entry of the show folder named by
// DEMO_FUZZ_SHOW (the build's fuzz show, fuzz/show; none when unset), once per process; it is removed at exit. The
// links lead outside that folder, so the show is let read outside its folder (DEMO_ALLOW_OUTSIDE).
void EnterShowFolder();

// Writes bytes as the file name in the current folder.
void WriteFile(const std::string& name, const uint8_t* data, size_t size);

// A headless 64 x 48 device made on first use and kept for the whole run, so that targets which
// draw spend their time on the input, not on making devices and compiling programs.
IDirect3DDevice8* SharedDevice();

// Resets the kept devices (the shared one and the shows' ones) to a fresh device's state, so that
// what an input left bound on one (textures, buffers, a vertex shader) is freed within the input:
// the fuzzer then sees the input's allocations balance and does not run it again to look for leaks.
// Aborts when the input still holds a kept device.
void ResetKeptDevices();

// Plays the show of the current folder headless in a 64 x 48 back buffer: start-up, then frames
// at a few times across the clock's range, then shutdown. Message boxes become lines on stderr;
// what the show said is forgotten after it, so every input is reported as if played first.
// The show's host gets a kept device reset to a fresh one's state (see LendDevice), so a show
// costs its own work, not making a device and compiling programs.
void PlayShow();

}  // namespace fuzz
