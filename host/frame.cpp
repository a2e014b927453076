// The frame: the demo clock, every drawing step back to front, the debug overlay, the frame
// rate, the end of the show and the presentation (see host.h). Nothing here allocates.
// With the frame log on (DEMO_LOG=frames), each presented frame writes one line to stderr; with
// DEMO_LOG=startup the first picture of the run says when it came.
// The line's times: "submit" is the frame's drawing steps, which only hand commands to the device;
// "present" is Present, which waits for the rasterizer to draw them; "cpu" is the CPU time of every
// thread of the process since the previous line (loads, messages and the rasterizer's threads
// included): the work the frame cost, which a busy machine does not inflate the way it does wall time.
#include <chrono>
#include <cstdio>

#include "host/host.h"
#include "platform/os/clock.h"

void Host::RenderFrame() {
  ReloadOnChange();
  if (!show) return;  // a restart that could not build the show again: the loop is ending
  IDirect3DDevice8* Device = show->Device.get();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point drawStart = Clock::now();
  if (logFrames_ && cpuMark_ < 0) cpuMark_ = os::ProcessCpuSeconds();
  AdvanceClock();

  Device->BeginScene();
  show->RenderTarget.Begin(Device);
  DemoTime = static_cast<int32_t>(ClockTime);

  show->RenderPlayers(DemoTime);
  if (show->FrameOverlay) show->FrameOverlay->Draw();
  if (settings.DebugMode && options_.debugOverlay) RenderDebugOverlay();
  MeasureFrameRate();

  // The quit request repeats on every frame from the end time on; this frame is still shown.
  if (DemoTime >= settings.EndTime) os::PostQuitMessage(0);

  show->RenderTarget.End();
  Device->EndScene();
  const Clock::time_point presentStart = Clock::now();
  Device->Present(nullptr, nullptr, nullptr, nullptr);
  SayFirstPicture("the first frame");
  if (logFrames_) {
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const double cpu = os::ProcessCpuSeconds();
    std::fprintf(stderr, "frame %u DemoTime %d submit %.1f ms present %.1f ms cpu %.1f ms\n", FrameCount - 1,
                 DemoTime, ms(presentStart - drawStart), ms(Clock::now() - presentStart), (cpu - cpuMark_) * 1e3);
    cpuMark_ = cpu;
  }
  // Prepares the next frame; its render-target step clears again before anything is drawn.
  Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff181818, 1.0f, 0);
}

void Host::MeasureFrameRate() {
  // The rate shown is the one measured at least a second earlier; it reads 0 until then.
  const uint32_t now = clock_->Tick();
  if (now - FpsTick > 1000u) {
    FramesPerSecond = (FrameCount - FpsFrameCount) * 1000u / (now - FpsTick);
    FpsTick = now;
    FpsFrameCount = FrameCount;
  }
  ++FrameCount;
}
