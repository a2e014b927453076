// The image track: still images from files on disk, each shown from its start to its end time as
// a sprite that moves, scales, turns and fades (see host.h and sprites/image_layer.h).
#include <cstdio>

#include "host/host.h"
#include "script/diagnostics.h"
#include "script/load_policy.h"

void Host::ReadImageBlock(ScriptWordReader& script, char (&word)[ScriptWordReader::kWordBuffer]) {
  const std::string where = script::Where(script);
  if (ImageCount >= kImageSlots) {
    // The table is full: the block's items are read and dropped, so none of its words is taken
    // for a tag.
    ImageLayer dropped;
    ReadImageLayerItems(script, dropped, word, "<IMAGE>");
    if (ImageCount++ == kImageSlots)
      std::fprintf(stderr, "demo.ini: more than %d <IMAGE> blocks; the rest are skipped\n", kImageSlots);
    return;
  }
  ImageSlot& slot = ImageSlotTable[ImageCount];
  slot.layer = ImageLayer{};
  ReadImageLayerItems(script, slot.layer, word, "<IMAGE>");
  script::CheckNamedFile(where, "image file", slot.layer.name);
  if (script::LoadsWhileReading(slot.layer.loadTime, slot.layer.endTime)) slot.sprite = MakeImageSprite(slot.layer);
  ++ImageCount;
}

std::unique_ptr<CSprite> Host::MakeImageSprite(const ImageLayer& layer) {
  // Size and format from the file, full mip chain, the image itself not resampled.
  auto sprite = std::make_unique<CSprite>(255, 255, 255, 255);
  sprite->LoadFromFileEx(layer.name, Device.get(), 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_NONE,
                         D3DX_DEFAULT, 0, nullptr, nullptr);
  return sprite;
}

void Host::RenderImageTrack() {
  const int filled = ImageCount < kImageSlots ? ImageCount : kImageSlots;
  for (int i = 0; i < filled; ++i) {
    ImageSlot& slot = ImageSlotTable[i];
    PlayImageLayer(slot.layer, slot.sprite, DemoTime, [&] { return MakeImageSprite(slot.layer); });
  }
}
