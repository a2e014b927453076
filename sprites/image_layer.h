// A timed image layer: the items of an <IMAGE> or <XIMAGE> block and the rules that play it. The
// layer moves in a straight line at constant speed, scales linearly, turns at a constant rate
// about a fixed centre and optionally fades; its sprite is created at load time, at the load
// time or at the start at the latest, drawn while start <= t < end and destroyed after the end.
// The host's image track and the archive image player both play their entries with these rules.
// Depends on: script (script file and words, diagnostics).
#pragma once
#include <cstdint>
#include <memory>

#include "script/script_file.h"

struct ImageLayer {
  char name[256] = {};
  int32_t x0 = 0, y0 = 0;
  int32_t scaleX0 = 0, scaleY0 = 0;  // hundredths; only the whole part counts
  int32_t speedX = 0, speedY = 0;    // pixels per second
  int32_t scaleSpeedX = 0, scaleSpeedY = 0;  // hundredths of scale per second
  int32_t rotationSpeed = 0;                 // 360 turns the image one radian per second
  int32_t rotationCenterX = 0, rotationCenterY = 0;
  int32_t startTime = 0, endTime = 0, loadTime = 0;  // DemoTime units
  int32_t fade = 0;                                  // 0 none, 1 fade in, 2 fade out
  int line = 0;                                      // of the block's tag in the script
};

// Reads the items that follow the block's tag: name, four numbers (position, scale), four numbers
// (speeds), three numbers (rotation), start, end, load time, fade word. The fade word is read into
// word, the scan's current word, as written: "NOFADE", "INFADE", "OUTFADE"; any other leaves 0.
// Missing numbers and a fade word that is none of these are reported under the block's tag.
void ReadImageLayerItems(os::ScriptWordReader& script, ImageLayer& layer, char (&word)[os::ScriptWordReader::kWordBuffer],
                         const char* tag = "<IMAGE>");

// Time elapsed from start to t, held inside 32 bits: a script may place a start anywhere in the
// 32-bit range, and the difference of two such times does not always fit. Every timed element
// (image layers, scene slots) takes its local time from here.
inline int32_t ElapsedTime(int32_t t, int32_t start) {
  const int64_t delta = int64_t{t} - int64_t{start};
  return delta > INT32_MAX ? INT32_MAX : delta < INT32_MIN ? INT32_MIN : static_cast<int32_t>(delta);
}

// Placement and colour of a layer's sprite at delta hundredths of a second after its start.
struct ImagePlacement {
  float x, y;
  float scaleX, scaleY;
  float centerX, centerY;
  float rotation;  // radians
  uint8_t alpha, red, green, blue;
};
ImagePlacement PlaceImageLayer(const ImageLayer& layer, int32_t delta);

// One frame of a layer at time t: destroys the sprite after the end, creates it (with make)
// between the load time and the end or at the start, and while start <= t < end places,
// colours and draws it.
template <class Sprite, class MakeSprite>
void PlayImageLayer(const ImageLayer& layer, std::unique_ptr<Sprite>& sprite, int32_t t, MakeSprite&& make) {
  if (t > layer.endTime && sprite) sprite.reset();
  if (layer.loadTime < t && t < layer.endTime && !sprite) sprite = make();
  if (t < layer.startTime || t >= layer.endTime) return;
  if (!sprite) sprite = make();
  const ImagePlacement p = PlaceImageLayer(layer, ElapsedTime(t, layer.startTime));
  sprite->SetPosition(p.x, p.y);
  sprite->SetScale(p.scaleX, p.scaleY);
  sprite->SetRotationCenter(p.centerX, p.centerY);
  sprite->SetRotation(p.rotation);
  sprite->SetColor(p.alpha, p.red, p.green, p.blue);
  sprite->Draw();
}
