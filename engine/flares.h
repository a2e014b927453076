// Lens flares baked into the scene file: for every animation frame a ready list of flare sprites
// in screen pixels, drawn over the rendered scene with four flare images in turn. Each image
// turns a further 0.1 radian every time it is drawn. Depends on sprites (CSprite), scene_format
// (the flare lists as read).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene_format.h"
#include "platform/d3d/device.h"

class CSprite;

// One frame's list of flares: positions, sizes and a spare word per flare.
class CFlareFrame {
 public:
  explicit CFlareFrame(uint32_t count);
  virtual ~CFlareFrame() = default;
  // Writes entry index of the four arrays (an index outside the count is ignored).
  virtual void Set(int32_t x, int32_t y, float size, uint32_t spare, uint32_t index);
  virtual uint32_t GetCount() const { return count_; }
  virtual int32_t GetX(uint32_t i) const { return x_[i]; }
  virtual int32_t GetY(uint32_t i) const { return y_[i]; }
  virtual float GetSize(uint32_t i) const { return size_[i]; }
  virtual uint32_t GetSpare(uint32_t i) const { return spare_[i]; }

 private:
  uint32_t count_;
  std::vector<int32_t> x_, y_;
  std::vector<float> size_;
  std::vector<uint32_t> spare_;
};

// One flare image on its sprite.
class CFlare {
 public:
  // A white, opaque sprite loaded from the image file (a failed load leaves a sprite that draws
  // nothing).
  CFlare(const char* imageName, IDirect3DDevice8* device);
  virtual ~CFlare();
  // Draws the image centred on (x, y) at scale size ÷ 50 and turns it a further 0.1 radian.
  virtual void Draw(int32_t x, int32_t y, float size);

  uint32_t spare[3] = {};  // not used
  std::unique_ptr<CSprite> sprite;
};

class CFlareTrack {
 public:
  // The frames of the described lists and the four flare images "data\flara1.png" to
  // "data\flara4.png".
  CFlareTrack(const std::vector<ZQX_FlareFrameDesc>& frames, IDirect3DDevice8* device);
  virtual ~CFlareTrack();
  // Draws the list of the frame (the last list for frames past the end; nothing without frames):
  // flare j with image j modulo 4.
  virtual void Render(uint32_t frame);

  uint32_t frameCount = 0;
  std::vector<std::unique_ptr<CFlareFrame>> frames;
  std::unique_ptr<CFlare> flares[4];
};
