// Lens flare lists and their drawing (see flares.h).
#include "engine/flares.h"

#include <cmath>

#include "script/diagnostics.h"
#include "sprites/sprite.h"

CFlareFrame::CFlareFrame(uint32_t count) : count_(count), x_(count), y_(count), size_(count), spare_(count) {}

void CFlareFrame::Set(int32_t x, int32_t y, float size, uint32_t spare, uint32_t index) {
  if (index >= count_) return;
  x_[index] = x;
  y_[index] = y;
  size_[index] = size;
  spare_[index] = spare;
}

CFlare::CFlare(const char* imageName, IDirect3DDevice8* device)
    : sprite(std::make_unique<CSprite>(255, 255, 255, 255)) {
  sprite->LoadFromFile(imageName, device);
}

CFlare::~CFlare() = default;

void CFlare::Draw(int32_t x, int32_t y, float size) {
  const float s = size / 50.0f;          // 50 is the image's natural size
  const float c = s * 255.0f * 0.5f;     // half the scaled width of a 255-pixel image
  const float k = std::trunc(c);  // whole pixels toward zero; a scene file's size may be any float
  sprite->SetPosition(static_cast<float>(x) - k, static_cast<float>(y) - k);
  sprite->SetRotationCenter(c, c);
  sprite->SetScale(s, s);
  sprite->AddRotation(0.1f);
  sprite->Draw();
}

CFlareTrack::CFlareTrack(const std::vector<ZQX_FlareFrameDesc>& described, IDirect3DDevice8* device) {
  frameCount = static_cast<uint32_t>(described.size());
  frames.reserve(described.size());
  for (const ZQX_FlareFrameDesc& f : described) {
    auto frame = std::make_unique<CFlareFrame>(static_cast<uint32_t>(f.flares.size()));
    for (uint32_t j = 0; j < f.flares.size(); ++j)
      frame->Set(f.flares[j].x, f.flares[j].y, f.flares[j].size, f.flares[j].spare, j);
    frames.push_back(std::move(frame));
  }
  static const char* const kImages[4] = {"data\\flara1.png", "data\\flara2.png", "data\\flara3.png",
                                         "data\\flara4.png"};
  // The images are made for every scene; only a scene that draws flares needs them.
  bool drawsFlares = false;
  for (const ZQX_FlareFrameDesc& f : described) drawsFlares = drawsFlares || !f.flares.empty();
  script::OptionalFiles optional(!drawsFlares);
  for (int i = 0; i < 4; ++i) flares[i] = std::make_unique<CFlare>(kImages[i], device);
}

CFlareTrack::~CFlareTrack() = default;

void CFlareTrack::Render(uint32_t frame) {
  if (frameCount == 0) return;  // no list to fall back on
  const CFlareFrame& list = *frames[frame < frameCount ? frame : frameCount - 1];
  for (uint32_t j = 0; j < list.GetCount(); ++j) flares[j % 4]->Draw(list.GetX(j), list.GetY(j), list.GetSize(j));
}
