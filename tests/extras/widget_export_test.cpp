// The button widgets as exported by the shared library demo_widgets: their virtual operations sit
// in their published slot order, and both classes are constructed and answer through the library
// (here without an archive or a device: every image fails to load and draws nothing).
#include <gtest/gtest.h>

#include "extras/zip_button.h"
#include "extras/zip_drag_button.h"
#include "tests/support/vtable_slot.h"

namespace {

// The slots must match the listed order of CZipButton's three virtual members.
TEST(ExportedWidgets, ButtonSlotOrder) {
  const long slots[] = {VirtualSlot(&CZipButton::Draw), VirtualSlot(&CZipButton::SetPosition),
                        VirtualSlot(&CZipButton::SetHotCoords)};
  ExpectSlotOrder(slots, "CZipButton");
}

// The 47 entries start with the same three slots as CZipButton, followed by the drag-specific
// members.
TEST(ExportedWidgets, DragButtonSlotOrder) {
  using B = CZipDragButton;
  const long slots[] = {
      VirtualSlot(&B::Draw),                 VirtualSlot(&B::SetPosition),          VirtualSlot(&B::SetHotCoords),
      VirtualSlot(&B::SetDropArea),          VirtualSlot(&B::bIsDrop),              VirtualSlot(&B::SetReturnArea),
      VirtualSlot(&B::bIsReturn),            VirtualSlot(&B::SetState),             VirtualSlot(&B::cGetState),
      VirtualSlot(&B::SetMovable),           VirtualSlot(&B::bGetMovable),          VirtualSlot(&B::SetDefaultPosition),
      VirtualSlot(&B::SetCurrentPosition),   VirtualSlot(&B::lGetDefaultPositionX), VirtualSlot(&B::lGetDefaultPositionY),
      VirtualSlot(&B::lGetCurrentPositionX), VirtualSlot(&B::lGetCurrentPositionY), VirtualSlot(&B::SetAddPosition),
      VirtualSlot(&B::lGetAddXPosition),     VirtualSlot(&B::lGetAddYPosition),     VirtualSlot(&B::SetFE),
      VirtualSlot(&B::bGetFE),               VirtualSlot(&B::SetPress),             VirtualSlot(&B::bGetPress),
      VirtualSlot(&B::SetRotation),          VirtualSlot(&B::SetRotationCenter),    VirtualSlot(&B::fGetRotation),
      VirtualSlot(&B::AddRotation),          VirtualSlot(&B::SetScale),             VirtualSlot(&B::SetScaleX),
      VirtualSlot(&B::SetScaleY),            VirtualSlot(&B::fGetScaleX),           VirtualSlot(&B::fGetScaleY),
      VirtualSlot(&B::AddScale),             VirtualSlot(&B::AddScaleX),            VirtualSlot(&B::AddScaleY),
      VirtualSlot(&B::iGetClickedSizeX),     VirtualSlot(&B::iGetClickedSizeY),     VirtualSlot(&B::iGetOnDragButtonSizeX),
      VirtualSlot(&B::iGetOnDragButtonSizeY), VirtualSlot(&B::iGetImageSizeX),      VirtualSlot(&B::iGetImageSizeY),
      VirtualSlot(&B::iGetOnMoveSizeX),      VirtualSlot(&B::iGetOnMoveSizeY),      VirtualSlot(&B::iGetDroppedSizeX),
      VirtualSlot(&B::iGetDroppedSizeY),     VirtualSlot(&B::Cut),
  };
  ExpectSlotOrder(slots, "CZipDragButton");
}

// "none.bin" is not present and no device is passed, so every image fails to load and sizes read
// 0. The third flag inside the hot rectangle gives 4. x = 10 lies on the right edge, which is
// outside, so the result is 0.
TEST(ExportedWidgets, WidgetsWorkThroughTheLibraryWithoutImages) {
  CZipButton button("none.bin", "x", "a.png", "b.png", "c.png", nullptr);
  button.SetHotCoords(0, 0, 10, 10);
  EXPECT_EQ(button.Draw(5, 5, false, false, true), 4);
  EXPECT_EQ(button.Draw(10, 5, false, false, true), 0);

  CZipDragButton drag("none.bin", "x", "a.png", "b.png", "c.png", "d.png", nullptr);
  EXPECT_EQ(drag.iGetImageSizeX(), 0);
  // Without any images, state 3 draws as a drag and returns 5, and state 4 returns 6.
  drag.SetState(3);
  EXPECT_EQ(drag.Draw(5, 5, false, false, false), 5);
  drag.SetState(4);
  EXPECT_EQ(drag.Draw(5, 5, false, false, false), 6);
}

}  // namespace
