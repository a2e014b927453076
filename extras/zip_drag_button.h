// CZipDragButton: an exported button drawn from an archive image that its owner can also drag.
// Draw follows the pointer through idle, hover and pressed; when the owner switches it to the
// dragging state a separate drag image follows the pointer, centred on it, and the frozen state
// keeps that image where the drag stopped. Drop and return areas let the owner decide where a
// drag ended.
// Depends on: sprites/zip_sprite, extras/zip_button (hot rectangle test).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/d3d/device.h"
#include "sprites/zip_sprite.h"

class CZipDragButton {
 public:
  // States: 0 idle, 1 hover, 2 pressed (set by Draw), 3 dragging, 4 frozen (set by the owner).
  static constexpr int8_t kIdle = 0, kHover = 1, kPressed = 2, kDragging = 3, kFrozen = 4;

  // Loads the clicked, on-drag-button and button images from the archive with the password and
  // remembers the drag image's entry; the button image's block right of 95 and below 95 is made
  // transparent.
  CZipDragButton(const char* archivePath, const char* password, const char* clickedEntry,
                 const char* onDragButtonEntry, const char* imageEntry, const char* dragEntry,
                 IDirect3DDevice8* device);
  // The same without a clicked image, and with a dropped image (unused is not read).
  CZipDragButton(const char* archivePath, const char* password, const char* unused, const char* onDragButtonEntry,
                 const char* imageEntry, const char* dragEntry, const char* droppedEntry, IDirect3DDevice8* device);
  CZipDragButton(const CZipDragButton&) = delete;
  CZipDragButton& operator=(const CZipDragButton&) = delete;

  // Destroys every image that exists.
  virtual ~CZipDragButton();
  // One frame with the pointer at (x, y); returns
  //   dragging (3): drag image drawn centred on the pointer                      5
  //   frozen (4): drag image kept where the drag stopped, nothing drawn          6
  //   any other state above 2                                                    0
  //   below 3, outside the hot rectangle: idle, button image drawn               0
  //   below 3, inside: b3 4, b2 3, b1 2 (pressed) or 1 (hover); image drawn
  // The drag image is created at the first Draw in a state above 2.
  virtual int Draw(float x, float y, bool b1, bool b2, bool b3);
  // Moves the button image.
  virtual void SetPosition(LONG x, LONG y);
  // Stores the hot rectangle and moves the button image to its top-left corner.
  virtual void SetHotCoords(LONG left, LONG top, LONG right, LONG bottom);
  virtual void SetDropArea(LONG left, LONG top, LONG right, LONG bottom);
  // Whether (x, y) lies strictly inside the drop area.
  virtual bool bIsDrop(LONG x, LONG y);
  virtual void SetReturnArea(LONG left, LONG top, LONG right, LONG bottom);
  // Whether (x, y) lies strictly inside the return area.
  virtual bool bIsReturn(LONG x, LONG y);
  virtual void SetState(char state);
  virtual char cGetState();
  virtual void SetMovable(bool movable);
  virtual bool bGetMovable();
  virtual void SetDefaultPosition(LONG x, LONG y);
  virtual void SetCurrentPosition(LONG x, LONG y);
  virtual LONG lGetDefaultPositionX();
  virtual LONG lGetDefaultPositionY();
  virtual LONG lGetCurrentPositionX();
  virtual LONG lGetCurrentPositionY();
  virtual void SetAddPosition(LONG x, LONG y);
  virtual LONG lGetAddXPosition();
  virtual LONG lGetAddYPosition();
  virtual void SetFE(bool fe);
  virtual bool bGetFE();
  virtual void SetPress(bool press);
  virtual bool bGetPress();
  // Forwarded to the drag image; nothing (getters 0) while it does not exist.
  virtual void SetRotation(float angle);
  virtual void SetRotationCenter(float x, float y);
  virtual float fGetRotation();
  virtual void AddRotation(float delta);
  virtual void SetScale(float x, float y);
  virtual void SetScaleX(float x);
  virtual void SetScaleY(float y);
  virtual float fGetScaleX();
  virtual float fGetScaleY();
  virtual void AddScale(float dx, float dy);
  virtual void AddScaleX(float dx);
  virtual void AddScaleY(float dy);
  virtual int32_t iGetClickedSizeX();
  virtual int32_t iGetClickedSizeY();
  virtual int32_t iGetOnDragButtonSizeX();
  virtual int32_t iGetOnDragButtonSizeY();
  virtual int32_t iGetImageSizeX();
  virtual int32_t iGetImageSizeY();
  virtual int32_t iGetOnMoveSizeX();
  virtual int32_t iGetOnMoveSizeY();
  virtual int32_t iGetDroppedSizeX();
  virtual int32_t iGetDroppedSizeY();
  // Makes the button image transparent (all four channels 0) right of x0 and below y0.
  virtual void Cut(int x0, int y0);

  // The images, borrowed, for inspection (null while one does not exist).
  CZipSprite* Image() const { return image_.get(); }
  CZipSprite* OnMoveImage() const { return onMoveImage_.get(); }
  CZipSprite* DroppedImage() const { return droppedImage_.get(); }
  CZipSprite* ClickedImage() const { return clickedImage_.get(); }

 private:
  // What both constructors share: the stored texts, the on-drag-button and button images with
  // their sizes, and the cut.
  void LoadCommon(const char* onDragButtonEntry, const char* imageEntry, const char* dragEntry);
  std::unique_ptr<CZipSprite> Load(const char* entry) const;
  // Draws the button image at the default position.
  void DrawImage();

  IDirect3DDevice8* device_;  // borrowed: the device outlives its widgets
  char password_[256] = {};
  char archivePath_[256] = {};
  int8_t state_ = kIdle;
  bool movable_ = false;
  LONG addX_ = 0, addY_ = 0;
  LONG defaultX_ = 0, defaultY_ = 0;
  LONG currentX_ = 0, currentY_ = 0;
  RECT returnArea_{0, 0, 0, 0};
  RECT dropArea_{0, 0, 0, 0};
  RECT hotRect_{0, 0, 0, 0};
  std::unique_ptr<CZipSprite> clickedImage_;
  int32_t clickedSizeX_ = 0, clickedSizeY_ = 0;
  std::unique_ptr<CZipSprite> onDragButtonImage_;
  int32_t onDragButtonSizeX_ = 0, onDragButtonSizeY_ = 0;
  std::unique_ptr<CZipSprite> image_;
  int32_t imageSizeX_ = 0, imageSizeY_ = 0;
  std::unique_ptr<CZipSprite> onMoveImage_;
  int32_t onMoveSizeX_ = 0, onMoveSizeY_ = 0;
  char onMoveName_[256] = {};
  std::unique_ptr<CZipSprite> droppedImage_;
  int32_t droppedSizeX_ = 0, droppedSizeY_ = 0;
  char droppedName_[256] = {};
  bool fe_ = false, press_ = false;
};
