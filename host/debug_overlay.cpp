// The debug overlay: frame rate, frame count, the timer (in hundredths and in seconds), whether
// the show is paused, and the active layers' names, drawn in debug mode over everything else.
// Texts are measured, so a label and its number never overlap, and the layers' line is kept
// inside the back buffer whatever its size. Nothing here allocates.
// Depends on: host.h (debug font, settings), the scene and image tracks.
#include <algorithm>
#include <cstdio>

#include "host/host.h"
#include "host/image_track.h"
#include "host/scene_track.h"

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 8;                // between a text and the next one on its line
constexpr int kLayerLineY = 700;       // where the layers' line sits when the buffer is tall enough
constexpr int kSceneNameX = 512;       // where the scene's name starts when the buffer is wide enough

}  // namespace

void Host::RenderDebugOverlay() {
  CFont* DebugFont = show->DebugFont.get();
  char text[64];
  // Label, then its value right after the label's measured width.
  auto labelled = [&](const char* label, const char* value, int y) {
    DebugFont->Print(label, kMargin, y);
    const int x = kMargin + std::max(DebugFont->Extent(label).width, 40);
    DebugFont->Print(value, x, y);
    return x + DebugFont->Extent(value).width;
  };

  std::snprintf(text, sizeof text, "%u", FramesPerSecond);
  labelled("FPS: ", text, 10);
  std::snprintf(text, sizeof text, "%u", FrameCount);
  DebugFont->Print(text, kMargin, 50);
  std::snprintf(text, sizeof text, "%u (%u.%02u s)", ClockTime, ClockTime / 100u, ClockTime % 100u);
  const int timerEnd = labelled("timer: ", text, 100);
  if (paused_) DebugFont->Print("paused", timerEnd + 2 * kGap, 100);

  // The layers' line: its usual place when it fits, else the lowest line inside the buffer.
  int width = 0, height = 0;
  BackBufferSize(settings, options_, &width, &height);
  const int lineHeight = std::max(DebugFont->Extent("Ag").height, 1);
  const int y = std::max(0, std::min(kLayerLineY, height - lineHeight - kMargin / 2));
  const int sceneX = std::min(kSceneNameX, width / 2);
  // Every active entry is written at the same place, so the last one is on top. Only the first
  // image slots, as many as there are scene slots, are listed, each followed by the scene slot of
  // the same number.
  const ImageTrack* images = show->Find<ImageTrack>();
  const SceneTrack* scenes = show->Find<SceneTrack>();
  if (!images || !scenes) return;
  for (int i = 0; i < SceneTrack::kSceneSlots; ++i) {
    const ImageSlot& image = images->ImageSlotTable[i];
    if (image.sprite && image.layer.startTime <= DemoTime && DemoTime < image.layer.endTime) {
      DebugFont->Print(image.layer.name, kMargin, y);
      int x = std::max(100, kMargin + DebugFont->Extent(image.layer.name).width + kGap);
      std::snprintf(text, sizeof text, "%d", image.layer.speedX);
      DebugFont->Print(text, x, y);
      x = std::max(x + 50, x + DebugFont->Extent(text).width + kGap);
      std::snprintf(text, sizeof text, "%d", image.layer.speedY);
      DebugFont->Print(text, x, y);
    }
    const SceneSlot& scene = scenes->SceneSlotTable[i];
    if (scene.scene && scene.startTime <= DemoTime && DemoTime < scene.endTime) DebugFont->Print(scene.name, sceneX, y);
  }
}
