// The frame: the demo clock, every drawing step back to front, the debug overlay, the frame
// rate, the end of the show and the presentation (see host.h). Nothing here allocates.
// With the frame log on (DEMO_LOG=frames), each presented frame writes one line to stderr.
#include <chrono>
#include <cstdio>

#include "host/host.h"

void Host::RenderFrame() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point drawStart = Clock::now();
  // The clock runs from the first frame: its tick is taken as the start.
  const uint32_t now = clock_->Tick();
  if (StartTick == 0) StartTick = now;
  ClockTime = (now - StartTick) / 10u;

  Device->BeginScene();
  RenderTarget.Begin(Device.get());
  DemoTime = static_cast<int32_t>(ClockTime);

  RenderRadialZoom();
  Device->SetRenderState(D3DRS_LIGHTING, FALSE);
  RenderSceneSlots();
  DeleteEndedSceneSlots();
  RenderShaderEffects();
  RenderArchiveImages();
  RenderImageTrack();
  RenderAnimations();
  RenderFrameOverlay();
  if (settings.DebugMode) RenderDebugOverlay();
  MeasureFrameRate();

  // The quit request repeats on every frame from the end time on; this frame is still shown.
  if (DemoTime >= settings.EndTime) os::PostQuitMessage(0);

  RenderTarget.End();
  Device->EndScene();
  const Clock::time_point presentStart = Clock::now();
  Device->Present(nullptr, nullptr, nullptr, nullptr);
  if (logFrames_) {
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr, "frame %u DemoTime %d draw %.1f ms present %.1f ms\n", FrameCount - 1, DemoTime,
                 ms(presentStart - drawStart), ms(Clock::now() - presentStart));
  }
  // Prepares the next frame; its render-target step clears again before anything is drawn.
  Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff181818, 1.0f, 0);
}

void Host::RenderRadialZoom() {}

void Host::RenderSceneSlots() {
  for (SceneSlot& slot : SceneSlotTable) {
    if (slot.scene && slot.startTime <= DemoTime && DemoTime < slot.endTime) {
      SceneTime = ElapsedTime(DemoTime, slot.startTime);
      Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
      slot.scene->Render(Device.get(), SceneTime);
    }
  }
}

void Host::DeleteEndedSceneSlots() {
  // A deleted slot is never filled again.
  for (SceneSlot& slot : SceneSlotTable)
    if (DemoTime > slot.endTime) slot.scene.reset();
}

void Host::RenderShaderEffects() {}

void Host::RenderArchiveImages() {
  if (ArchiveImagePlayer) ArchiveImagePlayer->Render(Device.get(), DemoTime);
}

void Host::RenderAnimations() {
  if (AnimPlayer) AnimPlayer->Render(Device.get(), DemoTime);
}

void Host::RenderFrameOverlay() {
  if (FrameOverlay) FrameOverlay->Draw();
}

void Host::RenderDebugOverlay() {
  char number[16];
  DebugFont->Print("FPS: ", 10, 10);
  std::snprintf(number, sizeof number, "%u", FramesPerSecond);
  DebugFont->Print(number, 50, 10);
  std::snprintf(number, sizeof number, "%u", FrameCount);
  DebugFont->Print(number, 10, 50);
  DebugFont->Print("timer: ", 10, 100);
  std::snprintf(number, sizeof number, "%u", ClockTime);
  DebugFont->Print(number, 50, 100);
  // Every active entry is written at the same place, so the last one is on top. Only the first
  // 50 image slots are listed, each followed by the scene slot of the same number.
  for (int i = 0; i < 50; ++i) {
    const ImageSlot& image = ImageSlotTable[i];
    if (image.sprite && image.layer.startTime <= DemoTime && DemoTime < image.layer.endTime) {
      DebugFont->Print(image.layer.name, 10, 700);
      std::snprintf(number, sizeof number, "%d", image.layer.speedX);
      DebugFont->Print(number, 100, 700);
      std::snprintf(number, sizeof number, "%d", image.layer.speedY);
      DebugFont->Print(number, 150, 700);
    }
    const SceneSlot& scene = SceneSlotTable[i];
    if (scene.scene && scene.startTime <= DemoTime && DemoTime < scene.endTime) DebugFont->Print(scene.name, 512, 700);
  }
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
