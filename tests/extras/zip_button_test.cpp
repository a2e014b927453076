// The exported button widgets on a headless device: the return codes and images of CZipButton for
// pointers inside, outside and on the edge of the hot rectangle, the passwords of its images, the
// states of CZipDragButton, the drag image centred on the pointer, the frozen state, the areas,
// the forwarded drag-image operations and the transparent block made by Cut.
#include <cmath>
#include <memory>

#include "extras/zip_button.h"
#include "extras/zip_drag_button.h"
#include "platform/os/settings.h"
#include "tests/sprites/zip_fixture.h"

namespace {

using namespace ziptest;

constexpr const char* kPassword = "pressed-secret";

class WidgetTest : public ZipDeviceTest {
 protected:
  void SetUp() override {
    ZipDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // The button's pressed image opens with the caller's password, its hover and idle images with
    // the widget password; the drag button opens everything with the caller's password.
    ziptool::Entry pressed = Image("pressed.png", 32, 32, kRed);
    pressed.password = kPassword;
    WriteArchive("buttons.bin", {pressed, Image("hover.png", 32, 32, kGreen), Image("idle.png", 32, 32, kBlue)},
                 os::WidgetPassword());
    WriteArchive("drag.bin",
                 {Image("clicked.png", 16, 16, kWhite), Image("ondrag.png", 48, 24, kWhite),
                  Image("button.png", 128, 128, kWhite), Image("drag.png", 64, 32, kRed),
                  Image("dropped.png", 40, 20, kGreen)},
                 kPassword);
  }

  // Presents the frame drawn so far and starts the next one on black.
  std::vector<uint32_t> FrameAndRestart() {
    auto frame = Frame();
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device_->BeginScene();
    return frame;
  }

  std::unique_ptr<CZipDragButton> DragButton() {
    return std::make_unique<CZipDragButton>("drag.bin", kPassword, "clicked.png", "ondrag.png", "button.png",
                                            "drag.png", device_.get());
  }
};

TEST_F(WidgetTest, ButtonCodesAndImagesFollowThePointer) {
  CZipButton button("buttons.bin", kPassword, "pressed.png", "hover.png", "idle.png", device_.get());
  for (CZipSprite* image : {button.PressedImage(), button.HoverImage(), button.IdleImage()})
    EXPECT_TRUE(image->Texture());  // each opened with its own password
  button.SetHotCoords(100, 100, 132, 132);
  struct Case {
    float x, y;
    bool b1, b2, b3;
    int code;
    uint32_t colour;
  } cases[] = {
      {116, 116, false, false, false, 1, kGreen},  {116, 116, true, false, false, 2, kRed},
      {116, 116, false, true, false, 3, kRed},     {116, 116, true, true, false, 3, kRed},
      {116, 116, true, false, true, 4, kRed},      {100.5f, 131.5f, false, false, false, 1, kGreen},
      {100, 116, true, false, false, 0, kBlue},    {132, 116, true, false, false, 0, kBlue},
      {116, 100, false, false, false, 0, kBlue},   {116, 132, false, false, false, 0, kBlue},
      {20, 20, true, true, true, 0, kBlue},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(button.Draw(c.x, c.y, c.b1, c.b2, c.b3), c.code) << c.x << "," << c.y;
    EXPECT_TRUE(RgbNear(At(FrameAndRestart(), 116, 116), c.colour)) << c.x << "," << c.y;
  }
  // SetPosition moves the images, not the hot rectangle.
  button.SetPosition(10, 10);
  EXPECT_EQ(button.Draw(116, 116, false, false, false), 1);
  const auto frame = FrameAndRestart();
  EXPECT_TRUE(RgbNear(At(frame, 26, 26), kGreen));
  EXPECT_TRUE(RgbNear(At(frame, 116, 116), 0));
}

TEST_F(WidgetTest, DragButtonImagesAndSizes) {
  auto first = DragButton();
  EXPECT_TRUE(first->ClickedImage());
  EXPECT_FALSE(first->DroppedImage());
  EXPECT_FALSE(first->OnMoveImage());
  EXPECT_EQ(first->iGetOnDragButtonSizeX(), 48);
  EXPECT_EQ(first->iGetOnDragButtonSizeY(), 24);
  EXPECT_EQ(first->iGetImageSizeX(), 128);
  EXPECT_EQ(first->iGetImageSizeY(), 128);
  EXPECT_EQ(first->iGetClickedSizeX(), 0);  // never filled
  EXPECT_EQ(first->iGetOnMoveSizeX(), 0);
  EXPECT_EQ(first->iGetDroppedSizeX(), 0);
  EXPECT_EQ(first->cGetState(), 0);
  EXPECT_FALSE(first->bGetFE());
  EXPECT_FALSE(first->bGetPress());

  CZipDragButton second("drag.bin", kPassword, "not used", "ondrag.png", "button.png", "drag.png", "dropped.png",
                        device_.get());
  EXPECT_FALSE(second.ClickedImage());
  ASSERT_TRUE(second.DroppedImage());
  EXPECT_EQ(second.iGetDroppedSizeX(), 40);
  EXPECT_EQ(second.iGetDroppedSizeY(), 20);
  EXPECT_EQ(second.iGetOnMoveSizeY(), 0);
  EXPECT_EQ(second.iGetImageSizeX(), 128);

  // Images missing from the archive: sizes 0, and the widget still answers.
  CZipDragButton missing("drag.bin", kPassword, "x.png", "y.png", "z.png", "w.png", device_.get());
  EXPECT_EQ(missing.iGetImageSizeX(), 0);
  EXPECT_EQ(missing.iGetOnDragButtonSizeY(), 0);
  missing.SetState(3);
  EXPECT_EQ(missing.Draw(50, 50, false, false, false), 5);
  EXPECT_EQ(missing.lGetAddXPosition(), 0);
}

TEST_F(WidgetTest, CutClearsTheBlockRightOfAndBelowTheCorner) {
  auto button = DragButton();  // both constructors cut at (95, 95)
  CZipSprite* image = button->Image();
  image->Lock();
  struct Probe {
    int x, y, alpha;
  } probes[] = {{0, 0, 255}, {94, 127, 255}, {127, 94, 255}, {94, 94, 255}, {95, 95, 0}, {127, 127, 0}, {110, 100, 0}};
  for (const Probe& p : probes) EXPECT_EQ(image->iGetPixelAlpha(p.x, p.y), p.alpha) << p.x << "," << p.y;
  EXPECT_EQ(image->iGetPixelRed(120, 120), 0);
  image->Unlock();

  // Cutting again with a corner outside the image changes nothing and writes nowhere else.
  button->Cut(-20, 500);
  button->Cut(1000, -5);
  EXPECT_EQ(button->Draw(300, 300, false, false, false), 0);  // idle: the image at the default position
  const auto frame = FrameAndRestart();
  EXPECT_TRUE(RgbNear(At(frame, 50, 50), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 110, 50), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 50, 110), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 110, 110), 0));
}

TEST_F(WidgetTest, DragButtonStatesBelowDraggingFollowThePointer) {
  auto button = DragButton();
  button->SetHotCoords(10, 10, 138, 138);
  button->SetDefaultPosition(60, 70);
  struct Case {
    char before;
    float x, y;
    bool b1, b2, b3;
    int code;
    char after;
  } cases[] = {
      {0, 50, 50, false, false, false, 1, 1}, {1, 50, 50, true, false, false, 2, 2},
      {0, 50, 50, false, true, false, 3, 2},  {0, 50, 50, true, false, true, 4, 2},
      {2, 10, 50, true, false, false, 0, 0},  {1, 200, 200, false, false, false, 0, 0},
      {-1, 50, 50, false, false, false, 1, 1},
  };
  for (const Case& c : cases) {
    button->SetState(c.before);
    EXPECT_EQ(button->Draw(c.x, c.y, c.b1, c.b2, c.b3), c.code) << c.x << "," << c.y;
    EXPECT_EQ(button->cGetState(), c.after) << c.x << "," << c.y;
  }
  EXPECT_FALSE(button->OnMoveImage());
  // The image is drawn at the default position, not at the hot rectangle's corner.
  const auto frame = FrameAndRestart();
  EXPECT_TRUE(RgbNear(At(frame, 64, 74), kWhite));
  EXPECT_TRUE(RgbNear(At(frame, 30, 30), 0));
}

TEST_F(WidgetTest, TheDragImageIsCentredOnThePointerAndFrozenWhereTheDragStopped) {
  auto button = DragButton();
  // Forwarded operations do nothing before the drag image exists.
  button->SetScale(3, 3);
  EXPECT_EQ(button->fGetScaleX(), 0.0f);
  EXPECT_EQ(button->fGetRotation(), 0.0f);

  button->SetState(3);
  EXPECT_EQ(button->Draw(200, 100, false, false, false), 5);
  ASSERT_TRUE(button->OnMoveImage());
  EXPECT_EQ(button->iGetOnMoveSizeX(), 64);
  EXPECT_EQ(button->iGetOnMoveSizeY(), 32);
  EXPECT_EQ(button->lGetAddXPosition(), -32);
  EXPECT_EQ(button->lGetAddYPosition(), -16);
  EXPECT_EQ(button->lGetCurrentPositionX(), 200);
  EXPECT_EQ(button->lGetCurrentPositionY(), 100);
  EXPECT_EQ(button->OnMoveImage()->fGetPositionX(), 168.0f);
  EXPECT_EQ(button->OnMoveImage()->fGetPositionY(), 84.0f);
  auto frame = FrameAndRestart();
  EXPECT_TRUE(RgbNear(At(frame, 171, 87), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 228, 112), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 165, 100), 0));
  EXPECT_TRUE(RgbNear(At(frame, 235, 100), 0));
  EXPECT_TRUE(RgbNear(At(frame, 50, 50), 0));  // the button image is not drawn while dragging

  // Half a turn about the rotation centre (32, 16), the image's middle, keeps its footprint.
  button->SetRotation(3.14159265f);
  EXPECT_NEAR(button->fGetRotation(), 3.14159265f, 1e-6f);
  button->SetScale(1, 1);
  EXPECT_EQ(button->fGetScaleX(), 1.0f);
  EXPECT_EQ(button->Draw(200.7f, 100.2f, false, false, false), 5);
  EXPECT_EQ(button->lGetCurrentPositionX(), 200);  // truncated
  frame = FrameAndRestart();
  EXPECT_TRUE(RgbNear(At(frame, 171, 87), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 228, 112), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 165, 100), 0));
  EXPECT_TRUE(RgbNear(At(frame, 236, 100), 0));
  button->SetRotation(0);

  // Frozen: nothing is drawn, whatever the pointer does; the image stays where the drag stopped.
  button->SetState(4);
  EXPECT_EQ(button->Draw(10, 10, true, true, true), 6);
  EXPECT_EQ(button->OnMoveImage()->fGetPositionX(), 168.0f);
  button->SetCurrentPosition(50, 60);
  EXPECT_EQ(button->Draw(10, 10, false, false, false), 6);
  EXPECT_EQ(button->OnMoveImage()->fGetPositionX(), 18.0f);
  EXPECT_EQ(button->OnMoveImage()->fGetPositionY(), 44.0f);
  frame = FrameAndRestart();
  for (auto [x, y] : {std::pair{171, 87}, {30, 50}, {50, 50}}) EXPECT_TRUE(RgbNear(At(frame, x, y), 0)) << x << "," << y;

  // Other states above 2 draw nothing and return 0.
  button->SetState(5);
  EXPECT_EQ(button->Draw(50, 50, true, false, false), 0);
  EXPECT_EQ(button->cGetState(), 5);
}

TEST_F(WidgetTest, DropAndReturnAreasExcludeTheirEdges) {
  auto button = DragButton();
  button->SetDropArea(10, 20, 30, 40);
  button->SetReturnArea(100, 100, 200, 200);
  struct Case {
    LONG x, y;
    bool drop, ret;
  } cases[] = {{20, 30, true, false}, {10, 30, false, false}, {30, 30, false, false}, {20, 20, false, false},
               {20, 40, false, false}, {150, 150, false, true}, {100, 150, false, false}, {199, 199, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(button->bIsDrop(c.x, c.y), c.drop) << c.x << "," << c.y;
    EXPECT_EQ(button->bIsReturn(c.x, c.y), c.ret) << c.x << "," << c.y;
  }
  button->SetMovable(true);
  button->SetFE(true);
  button->SetPress(true);
  button->SetAddPosition(-5, -6);
  EXPECT_TRUE(button->bGetMovable() && button->bGetFE() && button->bGetPress());
  EXPECT_EQ(button->lGetAddXPosition(), -5);
  EXPECT_EQ(button->lGetAddYPosition(), -6);
}

}  // namespace
