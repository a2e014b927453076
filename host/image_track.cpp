// The image track (see image_track.h and sprites/image_layer.h).
#include "host/image_track.h"

#include "script/diagnostics.h"
#include "script/load_policy.h"

ImageTrack::ImageTrack(IDirect3DDevice8* device) {
  const char* const tag = script::TagWord(script::Block::Image);
  script::ScanFoldedBlocks(script::Block::Image, [&](os::ScriptWordReader& script, auto& word) {
    const std::string where = script::Where(script);
    if (ImageCount >= kImageSlots) {
      // The table is full: the block's items are read and dropped, so none of its words is taken
      // for a tag.
      ImageLayer dropped;
      ReadImageLayerItems(script, dropped, word, tag);
      ++ImageCount;
      script::ReportTableFull(script::Block::Image, kImageSlots);
      return;
    }
    ImageSlot& slot = ImageSlotTable[ImageCount];
    ReadImageLayerItems(script, slot.layer, word, tag);
    script::CheckNamedFile(where, "image file", slot.layer.name);
    if (script::LoadsWhileReading(slot.layer.loadTime, slot.layer.endTime))
      slot.sprite = MakeImageSprite(slot.layer, device);
    ++ImageCount;
  });
}

std::unique_ptr<CSprite> ImageTrack::MakeImageSprite(const ImageLayer& layer, IDirect3DDevice8* device) {
  // Size and format from the file, full mip chain, the image itself not resampled.
  auto sprite = std::make_unique<CSprite>(255, 255, 255, 255);
  sprite->LoadFromFileEx(layer.name, device, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_NONE,
                         D3DX_DEFAULT, 0, nullptr, nullptr);
  return sprite;
}

void ImageTrack::Render(IDirect3DDevice8* device, int32_t demoTime) {
  const int filled = ImageCount < kImageSlots ? ImageCount : kImageSlots;
  for (int i = 0; i < filled; ++i) {
    ImageSlot& slot = ImageSlotTable[i];
    PlayImageLayer(slot.layer, slot.sprite, demoTime, [&] { return MakeImageSprite(slot.layer, device); });
  }
}

void ImageTrack::ListElements(script::Elements& out) const {
  for (int i = 0; i < ImageCount && i < kImageSlots; ++i) {
    const ImageLayer& layer = ImageSlotTable[i].layer;
    out.push_back({script::Block::Image, layer.name, layer.line, layer.loadTime, layer.startTime, layer.endTime});
  }
}
