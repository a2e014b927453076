// The radial zoom effect and its player (see radial_zoom.h).
#include "effects/radial_zoom.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/d3dx/texture.h"
#include "platform/os/settings.h"
#include "script/script_file.h"
#include "script/diagnostics.h"
#include "script/tags.h"
#include "script/load_policy.h"

// ---- CRadialZoom --------------------------------------------------------------------------------

CRadialZoom::CRadialZoom() = default;

CRadialZoom::CRadialZoom(const char* imageFile, int32_t copies, int32_t scaleBase, int32_t scaleAmplitude,
                         int32_t weightU, int32_t weightV, int32_t periodU, int32_t periodV, int32_t copyStepU,
                         int32_t copyStepV, IDirect3DDevice8* device)
    : copies(copies),
      scaleBase(static_cast<float>(scaleBase / 100.0)),
      scaleAmplitude(static_cast<float>(scaleAmplitude / 100.0)),
      weightU(static_cast<float>(weightU / 100.0)),
      weightV(static_cast<float>(weightV / 100.0)),
      periodU(static_cast<float>(periodU)),
      periodV(static_cast<float>(periodV)),
      copyStepU(static_cast<float>(copyStepU / 100.0)),
      copyStepV(static_cast<float>(copyStepV / 100.0)) {
  LoadImage(imageFile, device);
}

CRadialZoom::~CRadialZoom() = default;

void CRadialZoom::LoadImage(const char* imageFile, IDirect3DDevice8* device) {
  // Size and format from the file, no filtering, the default mip filter, no colour key.
  sprite = std::make_unique<CSprite>(255, 255, 255, 255);
  if (!layers) D3DXCreateSprite(device, layers.put());
  sprite->LoadFromFileEx(imageFile, device, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, D3DX_FILTER_NONE,
                         D3DX_DEFAULT, 0, nullptr, nullptr);
}

void CRadialZoom::SetActive(bool active) { this->active = active; }

bool CRadialZoom::IsActive() { return active; }

int32_t CRadialZoom::Init(IDirect3DDevice8* device) {
  LoadImage("data\\zoom.jpg", device);
  active = true;
  return 0;
}

void CRadialZoom::Release() { sprite.reset(); }

int32_t CRadialZoom::Render(int32_t demoTime) {
  if (!sprite || periodU == 0.0f || periodV == 0.0f) return 0;
  float u = static_cast<float>(demoTime) / periodU;
  float v = static_cast<float>(demoTime) / periodV;
  drawn.clear();
  for (int32_t i = 0; i < copies; ++i) {
    const float wave = static_cast<float>(std::sin(static_cast<double>(u * weightU + v * weightV)));
    const float s = 1.0f + scaleBase + scaleAmplitude * wave;
    // Scaling happens about the image's top-left corner, so the position centres it.
    const D3DXVECTOR2 position((kScreenWidth - kScreenWidth * s) / 2.0f, (kScreenHeight - kScreenHeight * s) / 2.0f);
    const D3DXVECTOR2 centre(kScreenWidth / 2.0f * s, kScreenHeight / 2.0f * s);
    sprite->SetPosition(position.x, position.y);
    sprite->SetScale(s, s);
    sprite->SetRotationCenter(centre.x, centre.y);
    // Copy 0 is transparent, copy 63 the most opaque; from copy 64 on the alpha starts again at 0.
    const auto alpha = static_cast<uint8_t>(static_cast<uint32_t>(i) * 4u);
    sprite->SetColor(alpha, 255, 255, 255);
    // A transparent copy leaves every pixel as it was: it is not drawn.
    if (alpha != 0)
      drawn.push_back(D3DXSPRITECOPY{D3DXVECTOR2(s, s), centre, sprite->fGetRotation(), position, sprite->lGetColor()});
    u += copyStepU;
    v += copyStepV;
  }
  // The copies go to the device together, each as the sprite's own Draw would draw it: nothing
  // before a load, while the sprite is invisible or when its image could not be decoded.
  if (!drawn.empty() && layers && sprite->bGetLoaded() && sprite->bGetVisible() && sprite->Texture())
    layers->DrawCopies(sprite->Texture(), drawn.data(), static_cast<UINT>(drawn.size()));
  return 0;
}

// ---- CRadialZoomPlayer --------------------------------------------------------------------------

namespace {
const char* const kTag = script::TagWord(script::Block::RadialZoom);
}  // namespace

CRadialZoomPlayer::CRadialZoomPlayer() = default;

CRadialZoomPlayer::~CRadialZoomPlayer() { Release(); }

void CRadialZoomPlayer::Init(IDirect3DDevice8* device) {
  os::ScriptWordReader script;
  if (!script::OpenScript(script)) return;
  char word[os::ScriptWordReader::kWordBuffer] = {};
  int i = 0;
  while (std::strcmp(word, "</DEMO>") != 0 && script.ReadWord(word)) {
    if (std::strcmp(word, kTag) != 0) continue;
    const int tagLine = script.Line();
    std::string image;
    int32_t numbers[12] = {};
    script.ReadWord(image);
    const std::string where = script::Where(script);
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&numbers[0]}), 1, "copies");
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&numbers[1], &numbers[2], &numbers[3], &numbers[4]}), 4,
                          "scale base, amplitude, weights of u and v");
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&numbers[5], &numbers[6]}), 2, "periods of u and v");
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&numbers[7], &numbers[8]}), 2, "steps of u and v");
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&numbers[9], &numbers[10], &numbers[11]}), 3,
                          "create time, draw after, draw before");
    script::ExpectBlockEnd(script, kTag);
    if (!image.empty()) script::CheckNamedFile(where, "zoom image", image);
    // Past the table's end the entry's items are still read, so none of them is taken for a tag.
    if (i >= kEntries) {
      script::ReportTableFull(script::Block::RadialZoom, kEntries);
      continue;
    }
    os::StoreName(imageFiles[i], sizeof imageFiles[i], image);
    // Each copy is a full-screen draw every frame, so the count is held to the setting.
    if (numbers[0] > os::MaxZoomCopies()) {
      script::Report(where, "<RADIALZOOM> copies " + std::to_string(numbers[0]) + " are held to " +
                                std::to_string(os::MaxZoomCopies()) + " (DEMO_MAX_ZOOM_COPIES)");
      numbers[0] = os::MaxZoomCopies();
    }
    copies[i] = numbers[0];
    scaleBase[i] = numbers[1];
    scaleAmplitude[i] = numbers[2];
    weightU[i] = numbers[3];
    weightV[i] = numbers[4];
    periodU[i] = numbers[5];
    periodV[i] = numbers[6];
    copyStepU[i] = numbers[7];
    copyStepV[i] = numbers[8];
    createTimes[i] = numbers[9];
    drawStartTimes[i] = numbers[10];
    endTimes[i] = numbers[11];
    scriptLines[i] = tagLine;
    entriesRead = i + 1;
    // Created while the script is read at create time 0, and also when the show starts later
    // (a seek, --start) inside the entry's life, where no frame before the create time comes.
    if (script::LoadsWhileReading(createTimes[i], endTimes[i])) Create(i, device);
    active[i] = true;
    ++i;
  }
}

void CRadialZoomPlayer::Create(int i, IDirect3DDevice8* device) {
  effects[i] = std::make_unique<CRadialZoom>(imageFiles[i], copies[i], scaleBase[i], scaleAmplitude[i], weightU[i],
                                             weightV[i], periodU[i], periodV[i], copyStepU[i], copyStepV[i], device);
}

void CRadialZoomPlayer::End(int i) {
  effects[i].reset();
  active[i] = false;
}

void CRadialZoomPlayer::Release() {
  for (int i = 0; i < kEntries; ++i)
    if (active[i]) End(i);
}

HRESULT CRadialZoomPlayer::Render(IDirect3DDevice8* device, int32_t demoTime) {
  for (int i = 0; i < kEntries; ++i) {
    // Created by a frame before the create time: normally the show's first frame.
    if (demoTime < createTimes[i] && demoTime < endTimes[i] && active[i] && !effects[i]) Create(i, device);
    // Both bounds of the window are strict; the effect gets the absolute time.
    if (drawStartTimes[i] < demoTime && demoTime < endTimes[i] && active[i] && effects[i])
      effects[i]->Render(demoTime);
    if (endTimes[i] < demoTime && active[i]) End(i);
  }
  return 0;
}

void CRadialZoomPlayer::ListElements(script::Elements& out) const {
  for (int i = 0; i < entriesRead; ++i)
    out.push_back({script::Block::RadialZoom, imageFiles[i], scriptLines[i], createTimes[i], drawStartTimes[i],
                   endTimes[i]});
}
