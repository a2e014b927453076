// The archive sprite and the archive image player keep their virtual operations in their
// published slot order (slot 0 is the destructor).
#include <gtest/gtest.h>

#include "sprites/zip_sprite.h"
#include "sprites/zip_sprite_player.h"
#include "tests/support/vtable_slot.h"

namespace {

// The array lists the sprite's virtual operations in the order their slots must have, from the
// three loaders through the colour, rotation, position, scale, visibility and lock operations down
// to the pixel readers, which come as green, red, then alpha.
TEST(ZipSlots, ArchiveSprite) {
  using S = CZipSprite;
  // Only the order of this array carries the claim: exchanging two neighbours such as RadToDeg and
  // DegToRad names the same operations but should fail the check.
  const long slots[] = {
      VirtualSlot(&S::LoadFromFile),   VirtualSlot(&S::LoadFromMemory), VirtualSlot(&S::LoadFromMemoryEx),
      VirtualSlot(&S::Draw),           VirtualSlot(&S::SetColor),       VirtualSlot(&S::cGetAlpha),
      VirtualSlot(&S::cGetRed),        VirtualSlot(&S::cGetGreen),      VirtualSlot(&S::cGetBlue),
      VirtualSlot(&S::SetRotation),    VirtualSlot(&S::SetRotationCenter), VirtualSlot(&S::fGetRotation),
      VirtualSlot(&S::AddRotation),    VirtualSlot(&S::SetPosition),    VirtualSlot(&S::fGetPositionX),
      VirtualSlot(&S::fGetPositionY),  VirtualSlot(&S::AddPosition),    VirtualSlot(&S::RadToDeg),
      VirtualSlot(&S::DegToRad),       VirtualSlot(&S::SetScale),       VirtualSlot(&S::SetScaleX),
      VirtualSlot(&S::SetScaleY),      VirtualSlot(&S::fGetScaleX),     VirtualSlot(&S::fGetScaleY),
      VirtualSlot(&S::AddScale),       VirtualSlot(&S::AddScaleX),      VirtualSlot(&S::AddScaleY),
      VirtualSlot(&S::SetVisible),     VirtualSlot(&S::bGetVisible),    VirtualSlot(&S::SetLoaded),
      VirtualSlot(&S::bGetLoaded),     VirtualSlot(&S::Lock),           VirtualSlot(&S::Unlock),
      VirtualSlot(&S::ReadSize),       VirtualSlot(&S::iGetSizeX),      VirtualSlot(&S::iGetSizeY),
      VirtualSlot(&S::SetPixel),       VirtualSlot(&S::AddPixel),       VirtualSlot(&S::PutPixel),
      VirtualSlot(&S::iGetPixelGreen), VirtualSlot(&S::iGetPixelRed),   VirtualSlot(&S::iGetPixelAlpha),
  };
  ExpectSlotOrder(slots, "CZipSprite");
}

// The player has three virtual operations after its destructor, Init, Release and Render, in that
// order.
TEST(ZipSlots, ArchiveImagePlayer) {
  const long slots[] = {VirtualSlot(&CZipSpritePlayer::Init), VirtualSlot(&CZipSpritePlayer::Release),
                        VirtualSlot(&CZipSpritePlayer::Render)};
  ExpectSlotOrder(slots, "CZipSpritePlayer");
}

}  // namespace
