// The image track: the <IMAGE> blocks of the script, still images from files on disk, each shown
// from its start to its end time as a sprite that moves, scales, turns and fades.
// Depends on: sprites (sprite, image layer), host/show (the player interface), script.
#pragma once
#include <memory>

#include "host/show.h"
#include "sprites/image_layer.h"
#include "sprites/sprite.h"

// One entry of the image track: an <IMAGE> block and its sprite while it exists.
struct ImageSlot {
  std::unique_ptr<CSprite> sprite;
  ImageLayer layer;
};

class ImageTrack final : public ShowPlayer {
 public:
  static constexpr int kImageSlots = 256;

  // Reads the script's <IMAGE> blocks into the slots, in script order; the sprites whose load
  // time has passed are made now.
  explicit ImageTrack(IDirect3DDevice8* device);
  // Makes, draws and ends each slot's sprite at demoTime.
  void Render(IDirect3DDevice8* device, int32_t demoTime) override;
  void ListElements(script::Elements& out) const override;

  ImageSlot ImageSlotTable[kImageSlots];
  // Blocks read, past the table's size too.
  int ImageCount = 0;

 private:
  static std::unique_ptr<CSprite> MakeImageSprite(const ImageLayer& layer, IDirect3DDevice8* device);
};
