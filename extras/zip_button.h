// CZipButton: an exported screen button drawn from three archive images (idle, hover, pressed).
// Its owner calls Draw once per frame with the pointer position and three pointer buttons and acts
// on the returned code. The pressed image opens with the given password, the hover and idle
// images with the widget password setting.
// Depends on: sprites/zip_sprite, platform/os (settings).
#pragma once
#include <memory>

#include "platform/d3d/device.h"
#include "sprites/zip_sprite.h"

class CZipButton {
 public:
  // Loads the three images from the archive (colour 255, 255, 255, 255); the hot rectangle is
  // empty until SetHotCoords.
  CZipButton(const char* archivePath, const char* password, const char* pressedEntry, const char* hoverEntry,
             const char* idleEntry, IDirect3DDevice8* device);
  CZipButton(const CZipButton&) = delete;
  CZipButton& operator=(const CZipButton&) = delete;

  // Destroys the three images.
  virtual ~CZipButton();
  // Draws the image for the pointer at (x, y) and returns what happened:
  //   outside the hot rectangle (edges count as outside)   idle image     0
  //   inside, b3 down                                      pressed image  4
  //   inside, b2 down (b3 up)                              pressed image  3
  //   inside, b1 down (b2, b3 up)                          pressed image  2
  //   inside, no button down                               hover image    1
  virtual int Draw(float x, float y, bool b1, bool b2, bool b3);
  // Moves all three images.
  virtual void SetPosition(LONG x, LONG y);
  // Stores the hot rectangle and moves all three images to its top-left corner.
  virtual void SetHotCoords(LONG left, LONG top, LONG right, LONG bottom);

  // The images, borrowed, for inspection.
  CZipSprite* PressedImage() const { return pressedImage_.get(); }
  CZipSprite* HoverImage() const { return hoverImage_.get(); }
  CZipSprite* IdleImage() const { return idleImage_.get(); }

 private:
  RECT hotRect_{0, 0, 0, 0};
  std::unique_ptr<CZipSprite> pressedImage_;
  std::unique_ptr<CZipSprite> hoverImage_;
  std::unique_ptr<CZipSprite> idleImage_;
  [[maybe_unused]] LONG spare_ = 0;  // kept for the layout of the exported class; not used
};

namespace widget {
// Whether (x, y) lies strictly inside the rectangle: a point on an edge is outside.
inline bool InsideOpen(const RECT& r, float x, float y) { return r.left < x && x < r.right && r.top < y && y < r.bottom; }
}  // namespace widget
