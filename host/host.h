// The demo host: start-up in its fixed order, the message loop that renders one frame per pass,
// the window procedure, the frame composition and the orderly shutdown, and the restart at a
// DemoTime that seeks and reloads use. The program's globals (window, clock, settings, music and
// the show with everything made on the device) are members of one Host, so a test can build a
// whole host, run frames at chosen times and look at the result.
// Depends on: platform (os, window, d3d, d3dx), script (diagnostics, load policy) and the
// system's subsystems the frame draws.
#pragma once
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>

#include "host/clock.h"
#include "host/music_player.h"
#include "host/settings.h"
#include "host/show.h"
#include "platform/d3d/device.h"
#include "platform/os/file_watch.h"
#include "platform/os/messages.h"
#include "platform/window/window.h"

struct HostOptions {
  // No window: a headless GL context (offline rendering, tests).
  bool headless = false;
  // Back-buffer size replacing the script's (0: the script's <SCREEN> size, else 1024 x 768).
  int backBufferWidth = 0;
  int backBufferHeight = 0;
  // Tick source of the clock, borrowed; null means the system tick.
  DemoClockSource* clock = nullptr;
  // Whether start-up loads and plays the soundtrack.
  bool playMusic = true;
  // Whether a debug-mode script draws its text overlay (offline rendering may leave it out).
  bool debugOverlay = true;
  // DemoTime the show starts at: the clock begins there, and every element whose load time has
  // passed is loaded at start-up (--start, and the restarts of seeks and reloads).
  int32_t startTime = 0;
  // The author's check: every element loads its files while the script is read.
  bool loadEverything = false;
  // When the show reloads by itself, at the current DemoTime, as a file it read changes on disk:
  // in debug mode (the player's default), in any mode (--watch), or never (offline: frames come
  // from the files as they were at the start).
  enum class Watch { kInDebugMode, kAlways, kNever };
  Watch watch = Watch::kInDebugMode;

  // A show played offline (tools, tests, benchmarks): no window, no soundtrack, no reload on
  // save, the clock from the given source (null: the system tick).
  static HostOptions Offline(DemoClockSource* clock) {
    HostOptions options;
    options.headless = true;
    options.playMusic = false;
    options.watch = Watch::kNever;
    options.clock = clock;
    return options;
  }
};

class Host {
 public:
  static constexpr int kMaxScreenSide = 16384;  // longest back-buffer side the device can hold
  static constexpr int kDefaultWidth = 1024;
  static constexpr int kDefaultHeight = 768;

  explicit Host(const HostOptions& options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The whole program: start-up, message loop, shutdown. Returns the exit status: 0 after an
  // orderly shutdown, -1 when no window can be made on the display, 1 when there is no display,
  // the script cannot be read or the device cannot be set up.
  int WinMain();

  // Start-up up to the message loop: settings, window, InitDemo and the music. Returns false,
  // with a line on standard error saying why, when the script cannot be read or the window or
  // the device could not be made. A window that already exists is kept.
  bool StartUp();
  // Tears the show down and builds it again from the script at demoTime, keeping the window:
  // the path a start at a later time takes; the music follows the clock. Seeks and reloads use
  // it. False when the show could not be built again (the reason is said).
  bool Restart(int32_t demoTime);
  // Holds the clock and the music together, or lets them go on.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  // Creates the device and everything the show needs, in order (the load screen only when asked:
  // a restart keeps the last frame on screen instead). False after a fatal error.
  bool InitDemo(bool showLoadScreen = true);
  // Handles one window message. In debug mode the playback keys are taken too: Space pauses and
  // goes on, Left and Right seek a second (with Shift ten), Home starts again, F5 reloads the
  // script and every file it names at the current DemoTime.
  void WndProc(const os::Message& message);
  // Renders one frame at the clock's current time, after the reload that a change on disk asks for.
  void RenderFrame();
  // Whether the show's files are watched for changes (from the first frame, as the options and
  // the script's mode say).
  bool Watching() const { return watcher_ != nullptr; }
  // Releases everything in order; runs at most once (the destructor calls it too).
  void Shutdown();

  // The back-buffer size start-up uses for the script's settings and these options.
  static void BackBufferSize(const Settings& settings, const HostOptions& options, int* width, int* height);
  // Back-buffer format for a full-screen format number 1..18; D3DFMT_UNKNOWN outside.
  static D3DFORMAT ScreenFormatFor(int32_t number);

  // ---- globals -----------------------------------------------------------------------------
  Settings settings;
  std::unique_ptr<window::Window> MainWindow;
  // Everything made on the device, the device included; null before start-up, after shutdown and
  // after a restart that could not build the show again.
  std::unique_ptr<Show> show;
  // The show's device, borrowed; null without a show.
  IDirect3DDevice8* Device() const { return show ? show->Device.get() : nullptr; }
  std::unique_ptr<CBassPlayer> MusicPlayer;

  // Clock and frame counters.
  uint32_t StartTick = 0;
  uint32_t ClockTime = 0;
  int32_t DemoTime = 0;
  int32_t SceneTime = 0;
  uint32_t FrameCount = 0;
  uint32_t FramesPerSecond = 0;
  uint32_t FpsTick = 0;
  uint32_t FpsFrameCount = 0;

 private:
  // The clock step of the frame: DemoTime from the tick, standing still while paused.
  void AdvanceClock();
  // The playback keys of debug mode; false for any other key.
  bool PlaybackKey(const os::Message& message);
  // Restarts at time, held before the end time (paused on the last hundredth); a restart that
  // leaves no show ends the loop.
  void SeekTo(int32_t time);
  // Reads the script and every file it names again at the current DemoTime, saying every problem
  // again: F5, and a change on disk.
  void Reload();
  // The watcher's step of the frame: made or dropped as the options and the script ask, polled,
  // and a reload once the changed files have been quiet.
  void ReloadOnChange();
  // Releases what start-up made, in shutdown order, except the window.
  void ReleaseShow();
  // Makes the device for the script's settings into show; false after a fatal error (said in a box).
  bool CreateDevice();
  // Says why start-up failed, on standard error, keeps the exit status and returns false.
  bool FailStartUp(const std::string& why, int status);

  // Steps of the frame after the players, which draw first.
  void RenderDebugOverlay();
  void MeasureFrameRate();

  void SetStartUpStates();

  HostOptions options_;
  SystemClockSource systemClock_;
  DemoClockSource* clock_;
  bool shutDown_ = false;
  // One line per presented frame on stderr (DEMO_LOG=frames), with the CPU time the whole process
  // used since the previous line (cpuMark_, in seconds; negative before the first frame).
  bool logFrames_ = false;
  double cpuMark_ = -1.0;
  // One line when the first picture is presented, with the time since the host was made
  // (DEMO_LOG=startup): what a viewer waits for.
  bool logStartUp_ = false;
  bool firstPictureSaid_ = false;
  // The debug overlay's last problem: the count of lines said when it last looked, the newest
  // line and the tick it came.
  size_t problemsSeen_ = 0;
  char lastProblem_[256] = {};
  uint32_t lastProblemTick_ = 0;
  std::chrono::steady_clock::time_point createdAt_;
  void SayFirstPicture(const char* what);
  int startUpStatus_ = 1;  // WinMain's status after a failed start-up
  // The load screen's image, read and decoded on another thread from the moment the script names
  // it, while the window and device are made.
  std::future<CZipSprite::ArchiveImage> loadScreenAhead_;
  bool paused_ = false;
  uint32_t pauseTick_ = 0;  // tick up to which a pause has been taken out of the clock
  std::unique_ptr<os::FileWatcher> watcher_;  // the show's files on disk; null when not watched
};
