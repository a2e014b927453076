// The block readers that work on script words in memory: the global section (<DEMO>, <SCREEN>,
// ...) and the items of <IMAGE> and <XIMAGE> blocks with their motion rules at a few times.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/settings.h"
#include "script/diagnostics.h"
#include "sprites/image_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    os::ScriptWordReader script(text);
    Settings settings;
    ReadSettings(script, settings);
  }
  os::ScriptWordReader script(text);
  char word[os::ScriptWordReader::kWordBuffer] = {};
  for (int block = 0; !script.AtEnd() && block < 10000; ++block) {
    ImageLayer layer;
    ReadImageLayerItems(script, layer, word);
    for (int32_t t : {INT32_MIN, -1, 0, 1, 255, 100000, INT32_MAX}) {
      if (t < layer.startTime || t >= layer.endTime) continue;
      const ImagePlacement p = PlaceImageLayer(layer, ElapsedTime(t, layer.startTime));
      (void)p;
    }
  }
  // What the readers said goes with the input, so the next one's problems are said again and
  // what saying them allocated is freed within the input.
  script::ForgetReported();
  return 0;
}
