// Playback control of the host: the demo clock's step (with the pause taken out of it), the
// restart at a DemoTime that serves seeks and reloads, the debug playback keys and the reload when
// a file of the show changes on disk.
// Depends on: host.h, script (diagnostics, load policy), platform/os (file watch, tick).
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/host.h"
#include "platform/os/clock.h"
#include "script/diagnostics.h"

namespace {

constexpr int32_t kSeekStep = 100;       // one second
constexpr int32_t kLongSeekStep = 1000;  // ten seconds, with Shift

}  // namespace

void Host::AdvanceClock() {
  // The clock runs from the first frame: its tick is taken as the start. A show started later
  // than 0 counts on from its start time.
  const uint32_t now = clock_->Tick();
  if (StartTick == 0) {
    StartTick = now;
    pauseTick_ = now;
  }
  // While paused, the ticks that pass move the start with them, so the clock stands still and
  // goes on from where it stopped.
  if (paused_) {
    StartTick += now - pauseTick_;
    pauseTick_ = now;
  }
  ClockTime = static_cast<uint32_t>(options_.startTime) + (now - StartTick) / 10u;
}

void Host::SetPaused(bool paused) {
  if (paused == paused_) return;
  const uint32_t now = clock_->Tick();
  if (paused_ && StartTick != 0) StartTick += now - pauseTick_;
  pauseTick_ = now;
  paused_ = paused;
  if (MusicPlayer) MusicPlayer->Pause(paused);
}

bool Host::Restart(int32_t demoTime) {
  // A script that cannot be read now would end the show; the show as it is goes on instead.
  if (!script::FileExists(script::kScriptName)) {
    script::Report(script::kScriptName, script::WhyUnread(script::kScriptName) + " (tried " +
                                            script::PathTried(script::kScriptName) + "): the show goes on as it was");
    return false;
  }
  ReleaseShow();
  options_.startTime = std::max<int32_t>(demoTime, 0);
  StartTick = 0;
  ClockTime = static_cast<uint32_t>(options_.startTime);
  DemoTime = options_.startTime;
  return StartUp();
}

void Host::SeekTo(int32_t time) {
  // A seek stays before the end time, so the show does not end under the author's hands: one that
  // reaches the last hundredth stops there, paused, until Space lets the show go on to its end.
  const int32_t last = settings.EndTime > 0 ? settings.EndTime - 1 : 0;
  if (!Restart(std::clamp<int32_t>(time, 0, last))) {
    if (!show) os::PostQuitMessage(1);
  } else if (settings.EndTime > 0 && time >= last) {
    SetPaused(true);
  }
}

void Host::Reload() {
  script::ForgetReported();
  SeekTo(DemoTime);
}

bool Host::PlaybackKey(const os::Message& message) {
  const int32_t step = (message.lparam & os::kKeyShift) ? kLongSeekStep : kSeekStep;
  switch (message.wparam) {
    case os::VK_SPACE:
      SetPaused(!paused_);
      return true;
    case os::VK_LEFT:
      SeekTo(DemoTime - step);
      return true;
    case os::VK_RIGHT:
      SeekTo(DemoTime + step);
      return true;
    case os::VK_HOME:
      SeekTo(0);
      return true;
    case os::VK_F5:
      Reload();
      return true;
    default:
      return false;
  }
}

void Host::ReloadOnChange() {
  // The script decides debug mode, and a reload may change it: the watcher follows.
  const bool wanted = options_.watch == HostOptions::Watch::kAlways ||
                      (options_.watch == HostOptions::Watch::kInDebugMode && settings.DebugMode);
  if (!show || !wanted) {
    watcher_.reset();
    return;
  }
  if (!watcher_) watcher_ = std::make_unique<os::FileWatcher>();
  // The quiet is wall time (the tick), not DemoTime: a paused show still reloads.
  const std::vector<std::string> changed = watcher_->Poll(os::TickCount());
  if (changed.empty()) return;
  // Named as the author knows them: from the show folder.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::current_path(ec);
  std::string names;
  for (const std::string& path : changed) {
    const std::filesystem::path relative = std::filesystem::path(path).lexically_relative(folder);
    names += (names.empty() ? "" : ", ") + (relative.empty() || *relative.begin() == ".." ? path : relative.string());
  }
  std::fprintf(stderr, "reloading: %s changed\n", names.c_str());
  Reload();
}
