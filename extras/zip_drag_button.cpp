// The exported drag button (see zip_drag_button.h).
#include "extras/zip_drag_button.h"

#include <cstring>

#include "extras/zip_button.h"

namespace {

// Copies a text into a 256-byte field, cut to 255 characters.
void StoreText(char (&field)[256], const char* text) {
  // A null text is stored as empty; strncpy leaves a text of 255 or more characters unterminated,
  // which the next two lines handle.
  if (!text) text = "";
  std::strncpy(field, text, sizeof field - 1);
  field[sizeof field - 1] = '\0';
}

// Reads an image's size into the two fields; 0 x 0 for an image that failed to load.
void ReadSizeInto(CZipSprite& image, int32_t& sizeX, int32_t& sizeY) {
  // ReadSize runs before the two getters, so they report this image's size.
  image.ReadSize();
  sizeX = image.iGetSizeX();
  sizeY = image.iGetSizeY();
}

}  // namespace

// The archive path and password are stored first because Load reads them from the fields. This
// form loads the clicked image and no dropped image.
CZipDragButton::CZipDragButton(const char* archivePath, const char* password, const char* clickedEntry,
                               const char* onDragButtonEntry, const char* imageEntry, const char* dragEntry,
                               IDirect3DDevice8* device)
    : device_(device) {
  StoreText(archivePath_, archivePath);
  StoreText(password_, password);
  clickedImage_ = Load(clickedEntry);
  LoadCommon(onDragButtonEntry, imageEntry, dragEntry);
}

// The third argument is not read. Instead of a clicked image, this form loads the dropped image
// after the common ones and keeps its entry name and size.
CZipDragButton::CZipDragButton(const char* archivePath, const char* password, const char* unused,
                               const char* onDragButtonEntry, const char* imageEntry, const char* dragEntry,
                               const char* droppedEntry, IDirect3DDevice8* device)
    : device_(device) {
  StoreText(archivePath_, archivePath);
  StoreText(password_, password);
  LoadCommon(onDragButtonEntry, imageEntry, dragEntry);
  droppedImage_ = Load(droppedEntry);
  StoreText(droppedName_, droppedEntry);
  ReadSizeInto(*droppedImage_, droppedSizeX_, droppedSizeY_);
}

// image_ has to be loaded and measured before Cut, because Cut loops up to imageSizeX_ and
// imageSizeY_. The drag image is only named here; Draw loads it the first time it is needed.
void CZipDragButton::LoadCommon(const char* onDragButtonEntry, const char* imageEntry, const char* dragEntry) {
  onDragButtonImage_ = Load(onDragButtonEntry);
  ReadSizeInto(*onDragButtonImage_, onDragButtonSizeX_, onDragButtonSizeY_);
  image_ = Load(imageEntry);
  ReadSizeInto(*image_, imageSizeX_, imageSizeY_);
  StoreText(onMoveName_, dragEntry);
  // This clears every pixel at column 95 or beyond and at row 95 or beyond. A 128 x 128 image
  // keeps only its 95 x 95 top-left corner.
  Cut(95, 95);
}

// A null entry becomes an empty name. Every image shares the stored archive, password, device and
// the colour 255, 255, 255, 255.
std::unique_ptr<CZipSprite> CZipDragButton::Load(const char* entry) const {
  return std::make_unique<CZipSprite>(archivePath_, entry ? entry : "", password_, 255, 255, 255, 255, device_);
}

CZipDragButton::~CZipDragButton() = default;

void CZipDragButton::DrawImage() {
  // The button image is always drawn at the default position, whatever SetPosition or SetHotCoords
  // set before.
  image_->SetPosition(static_cast<float>(defaultX_), static_cast<float>(defaultY_));
  image_->Draw();
}

int CZipDragButton::Draw(float x, float y, bool b1, bool b2, bool b3) {
  // In any state above kPressed, the drag image is loaded once. Its offset centres it on the
  // pointer: a 65 x 40 image gives add (-32, -20) through integer division. This replaces any
  // earlier SetAddPosition values.
  if (state_ > kPressed && !onMoveImage_) {
    onMoveImage_ = Load(onMoveName_);
    ReadSizeInto(*onMoveImage_, onMoveSizeX_, onMoveSizeY_);
    addX_ = -onMoveSizeX_ / 2;
    addY_ = -onMoveSizeY_ / 2;
  }
  // While dragging, the pointer becomes the current position. The image is drawn centred on it and
  // turns about its own centre, (-addX_, -addY_).
  if (state_ == kDragging) {
    currentX_ = static_cast<LONG>(x);
    currentY_ = static_cast<LONG>(y);
    onMoveImage_->SetPosition(x + static_cast<float>(addX_), y + static_cast<float>(addY_));
    onMoveImage_->SetRotationCenter(static_cast<float>(-addX_), static_cast<float>(-addY_));
    onMoveImage_->Draw();
    return 5;
  }
  // When frozen, the drag image is placed at the last current position but not drawn by this call.
  if (state_ == kFrozen) {
    onMoveImage_->SetPosition(static_cast<float>(currentX_ + addX_), static_cast<float>(currentY_ + addY_));
    onMoveImage_->SetRotationCenter(static_cast<float>(-addX_), static_cast<float>(-addY_));
    return 6;
  }
  // Other states above kPressed draw nothing. The hot rectangle is tested only in states up to
  // kPressed.
  if (state_ > kPressed) return 0;

  if (!widget::InsideOpen(hotRect_, x, y)) {
    state_ = kIdle;
    DrawImage();
    return 0;
  }
  const int code = b3 ? 4 : b2 ? 3 : b1 ? 2 : 1;
  // The state tells hover from pressed, but the same image_ is drawn for both.
  state_ = code == 1 ? kHover : kPressed;
  DrawImage();
  return code;
}

// Only image_ moves, and DrawImage puts it back at the default position before each draw.
void CZipDragButton::SetPosition(LONG x, LONG y) { image_->SetPosition(static_cast<float>(x), static_cast<float>(y)); }

void CZipDragButton::SetHotCoords(LONG left, LONG top, LONG right, LONG bottom) {
  hotRect_ = RECT{left, top, right, bottom};
  SetPosition(left, top);
}

void CZipDragButton::SetDropArea(LONG left, LONG top, LONG right, LONG bottom) {
  dropArea_ = RECT{left, top, right, bottom};
}
bool CZipDragButton::bIsDrop(LONG x, LONG y) {
  // This is a strict test like InsideOpen, but on integers: for an area of 0, 0, 10, 10 the point
  // (10, 5) is outside.
  return dropArea_.left < x && x < dropArea_.right && dropArea_.top < y && y < dropArea_.bottom;
}
void CZipDragButton::SetReturnArea(LONG left, LONG top, LONG right, LONG bottom) {
  returnArea_ = RECT{left, top, right, bottom};
}
bool CZipDragButton::bIsReturn(LONG x, LONG y) {
  return returnArea_.left < x && x < returnArea_.right && returnArea_.top < y && y < returnArea_.bottom;
}
// The value is stored without a range check. Any state above kPressed makes the next Draw take the
// drag path and load the drag image.
void CZipDragButton::SetState(char state) { state_ = static_cast<int8_t>(state); }
char CZipDragButton::cGetState() { return static_cast<char>(state_); }
void CZipDragButton::SetMovable(bool movable) { movable_ = movable; }
bool CZipDragButton::bGetMovable() { return movable_; }
void CZipDragButton::SetDefaultPosition(LONG x, LONG y) {
  defaultX_ = x;
  defaultY_ = y;
}
void CZipDragButton::SetCurrentPosition(LONG x, LONG y) {
  currentX_ = x;
  currentY_ = y;
}
LONG CZipDragButton::lGetDefaultPositionX() { return defaultX_; }
LONG CZipDragButton::lGetDefaultPositionY() { return defaultY_; }
LONG CZipDragButton::lGetCurrentPositionX() { return currentX_; }
LONG CZipDragButton::lGetCurrentPositionY() { return currentY_; }
// Draw replaces these values when it first loads the drag image.
void CZipDragButton::SetAddPosition(LONG x, LONG y) {
  addX_ = x;
  addY_ = y;
}
LONG CZipDragButton::lGetAddXPosition() { return addX_; }
LONG CZipDragButton::lGetAddYPosition() { return addY_; }
void CZipDragButton::SetFE(bool fe) { fe_ = fe; }
bool CZipDragButton::bGetFE() { return fe_; }
void CZipDragButton::SetPress(bool press) { press_ = press; }
bool CZipDragButton::bGetPress() { return press_; }

// Rotation and scale calls reach only the drag image, so they do nothing until Draw has loaded it;
// the getters return 0 until then.
void CZipDragButton::SetRotation(float angle) {
  if (onMoveImage_) onMoveImage_->SetRotation(angle);
}
void CZipDragButton::SetRotationCenter(float x, float y) {
  if (onMoveImage_) onMoveImage_->SetRotationCenter(x, y);
}
float CZipDragButton::fGetRotation() { return onMoveImage_ ? onMoveImage_->fGetRotation() : 0.0f; }
void CZipDragButton::AddRotation(float delta) {
  if (onMoveImage_) onMoveImage_->AddRotation(delta);
}
void CZipDragButton::SetScale(float x, float y) {
  if (onMoveImage_) onMoveImage_->SetScale(x, y);
}
void CZipDragButton::SetScaleX(float x) {
  if (onMoveImage_) onMoveImage_->SetScaleX(x);
}
void CZipDragButton::SetScaleY(float y) {
  if (onMoveImage_) onMoveImage_->SetScaleY(y);
}
float CZipDragButton::fGetScaleX() { return onMoveImage_ ? onMoveImage_->fGetScaleX() : 0.0f; }
float CZipDragButton::fGetScaleY() { return onMoveImage_ ? onMoveImage_->fGetScaleY() : 0.0f; }
void CZipDragButton::AddScale(float dx, float dy) {
  if (onMoveImage_) onMoveImage_->AddScale(dx, dy);
}
void CZipDragButton::AddScaleX(float dx) {
  if (onMoveImage_) onMoveImage_->AddScaleX(dx);
}
void CZipDragButton::AddScaleY(float dy) {
  if (onMoveImage_) onMoveImage_->AddScaleY(dy);
}

int32_t CZipDragButton::iGetClickedSizeX() { return clickedSizeX_; }
int32_t CZipDragButton::iGetClickedSizeY() { return clickedSizeY_; }
int32_t CZipDragButton::iGetOnDragButtonSizeX() { return onDragButtonSizeX_; }
int32_t CZipDragButton::iGetOnDragButtonSizeY() { return onDragButtonSizeY_; }
int32_t CZipDragButton::iGetImageSizeX() { return imageSizeX_; }
int32_t CZipDragButton::iGetImageSizeY() { return imageSizeY_; }
int32_t CZipDragButton::iGetOnMoveSizeX() { return onMoveSizeX_; }
int32_t CZipDragButton::iGetOnMoveSizeY() { return onMoveSizeY_; }
int32_t CZipDragButton::iGetDroppedSizeX() { return droppedSizeX_; }
int32_t CZipDragButton::iGetDroppedSizeY() { return droppedSizeY_; }

void CZipDragButton::Cut(int x0, int y0) {
  // Pixels are written only between Lock and Unlock. If the image is 80 wide, x0 = 95 skips every
  // column and nothing changes.
  image_->Lock();
  for (int y = y0; y < imageSizeY_; ++y)
    for (int x = x0; x < imageSizeX_; ++x) image_->SetPixel(x, y, 0, 0, 0, 0);
  image_->Unlock();
}
