// Items and motion rules of timed image layers (see image_layer.h).
#include "sprites/image_layer.h"

#include <cstring>

#include "script/diagnostics.h"

namespace {

// The script's speeds multiply as 32-bit integers, wrapping like the machine's product.
int32_t Product32(int32_t a, int32_t b) {
  // Converting to unsigned first makes an overflowing product wrap modulo 2^32 instead of being
  // signed overflow: 100000 times 100000 gives 1410065408.
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

void ReadImageLayerItems(os::ScriptWordReader& script, ImageLayer& layer,
                         char (&word)[os::ScriptWordReader::kWordBuffer], const char* tag) {
  // Taken before the name is read, so it stays the tag's line even when the items run onto later
  // lines.
  layer.line = script.Line();  // the tag was the last word read
  std::string name;
  if (script.ReadWord(name)) os::StoreName(layer.name, sizeof layer.name, name);
  // Each row is checked on its own, so a short row is reported with the names of its own items.
  script::ExpectNumbers(script, tag, script.ReadNumbers({&layer.x0, &layer.y0, &layer.scaleX0, &layer.scaleY0}), 4,
                        "x, y, scale x, scale y");
  script::ExpectNumbers(script, tag,
                        script.ReadNumbers({&layer.speedX, &layer.speedY, &layer.scaleSpeedX, &layer.scaleSpeedY}), 4,
                        "speed x, speed y, scale speed x, scale speed y");
  script::ExpectNumbers(script, tag,
                        script.ReadNumbers({&layer.rotationSpeed, &layer.rotationCenterX, &layer.rotationCenterY}),
                        3, "rotation speed, centre x, centre y");
  script::ExpectNumbers(script, tag, script.ReadNumbers({&layer.startTime, &layer.endTime, &layer.loadTime}), 3,
                        "start, end, load time");
  const bool read = script.ReadWord(word);
  // The comparisons are exact, so a lower-case fade word leaves fade as it was, and ExpectWord
  // then reports it.
  if (std::strcmp(word, "NOFADE") == 0) layer.fade = 0;
  if (std::strcmp(word, "INFADE") == 0) layer.fade = 1;
  if (std::strcmp(word, "OUTFADE") == 0) layer.fade = 2;
  script::ExpectWord(script, tag, "fade word", read, word, {"NOFADE", "INFADE", "OUTFADE"}, "the image has no fade");
}

ImagePlacement PlaceImageLayer(const ImageLayer& layer, int32_t delta) {
  ImagePlacement p{};
  // Delta hundredths of a second times pixels per second, divided by 100: speedX 50 over delta 200
  // moves x0 by 100 pixels.
  p.x = static_cast<float>(layer.x0 + Product32(delta, layer.speedX) / 100.0);
  p.y = static_cast<float>(layer.y0 + Product32(delta, layer.speedY) / 100.0);
  // Only the whole part of the start scale counts: 150 gives 1, not 1.5.
  p.scaleX = static_cast<float>(layer.scaleX0 / 100 + Product32(delta, layer.scaleSpeedX) / 10000.0);
  // ScaleSpeedY 10 over delta 500 adds 5000 / 10000 = 0.5 to the whole start scale.
  p.scaleY = static_cast<float>(layer.scaleY0 / 100 + Product32(delta, layer.scaleSpeedY) / 10000.0);
  p.centerX = static_cast<float>(layer.rotationCenterX);
  p.centerY = static_cast<float>(layer.rotationCenterY);
  // RotationSpeed 360 over delta 100 gives 360, and dividing by 360 makes one radian.
  const float turned = static_cast<float>(Product32(delta, layer.rotationSpeed) * 0.01);
  p.rotation = static_cast<float>(turned / 360.0);

  p.alpha = p.red = p.green = p.blue = 255;
  // Fading in, alpha equals delta, so 100 after one second, until delta reaches 255.
  if (layer.fade == 1 && delta < 255) {
    p.alpha = static_cast<uint8_t>(delta);
  } else if (layer.fade == 2) {
    // Fading out darkens and clears together, over the 2.55 seconds after the start.
    const int32_t v = 255 - delta;
    // Delta 100 gives 155 in all four channels; from delta 255 on they stay 0.
    const uint8_t c = v > 0 ? static_cast<uint8_t>(v) : 0;
    p.alpha = p.red = p.green = p.blue = c;
  }
  return p;
}
