// The exported three-image button (see zip_button.h).
#include "extras/zip_button.h"

#include <string>

#include "platform/os/settings.h"

// The pressed image opens with the password passed in, while the hover and idle images use the
// widget password setting.
CZipButton::CZipButton(const char* archivePath, const char* password, const char* pressedEntry,
                       const char* hoverEntry, const char* idleEntry, IDirect3DDevice8* device) {
  // The setting is read once into a local string, so one c_str stays valid for both loads below.
  const std::string widgetPassword = os::WidgetPassword();
  pressedImage_ = std::make_unique<CZipSprite>(archivePath, pressedEntry, password, 255, 255, 255, 255, device);
  hoverImage_ =
      std::make_unique<CZipSprite>(archivePath, hoverEntry, widgetPassword.c_str(), 255, 255, 255, 255, device);
  idleImage_ = std::make_unique<CZipSprite>(archivePath, idleEntry, widgetPassword.c_str(), 255, 255, 255, 255, device);
}

CZipButton::~CZipButton() = default;

int CZipButton::Draw(float x, float y, bool b1, bool b2, bool b3) {
  if (!widget::InsideOpen(hotRect_, x, y)) {
    idleImage_->Draw();
    return 0;
  }
  // Buttons are checked from b3 down: with b1 and b3 both down the code is 4, and any code above 1
  // shows the pressed image.
  const int code = b3 ? 4 : b2 ? 3 : b1 ? 2 : 1;
  (code == 1 ? hoverImage_ : pressedImage_)->Draw();
  return code;
}

void CZipButton::SetPosition(LONG x, LONG y) {
  // All three images get the same top-left corner, so whichever one Draw picks appears in the same
  // spot.
  for (CZipSprite* image : {pressedImage_.get(), hoverImage_.get(), idleImage_.get()})
    image->SetPosition(static_cast<float>(x), static_cast<float>(y));
}

void CZipButton::SetHotCoords(LONG left, LONG top, LONG right, LONG bottom) {
  hotRect_ = RECT{left, top, right, bottom};
  SetPosition(left, top);
}
