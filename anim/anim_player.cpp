// The animation player (see anim_player.h).
#include "anim/anim_player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d/types.h"
#include "script/script_file.h"
#include "script/diagnostics.h"
#include "script/load_policy.h"

namespace {

constexpr const char* kTag = "<ANIMATION>";

}  // namespace

CAnimPlayer::CAnimPlayer() { std::memset(mode_, 255, sizeof mode_); }

CAnimPlayer::~CAnimPlayer() { Release(); }

void CAnimPlayer::Load(int slot, IDirect3DDevice8* device) {
  table_[slot] = std::make_unique<CEventEVT>(archiveName_[slot], "anim.evt", device);
  loaded_[slot] = true;
}

HRESULT CAnimPlayer::Init(IDirect3DDevice8* device) {
  ScriptWordReader script;
  if (!script::OpenScript(script)) return 0;
  char word[ScriptWordReader::kWordBuffer] = {};
  int blocks = 0;
  while (std::strcmp(word, "</DEMO>") != 0 && script.ReadWord(word)) {
    if (std::strcmp(word, "<ANIMATION>") != 0) continue;
    // Past the last slot the items are still read, so none of them is taken for a tag.
    const int slot = count_ < kSlots ? count_ : -1;
    char name[256] = {};
    int32_t eventNumber = 0, loadTime = 0, startTime = 0, endTime = 0, unusedA = 0, unusedB = 0, scaleX = 0,
            scaleY = 0;
    float speed = 0.0f;
    const std::string where = script::Where(script);
    std::string archive;
    if (script.ReadWord(archive)) StoreName(name, sizeof name, archive);
    const int numbers = script.ReadNumbers({&eventNumber, &loadTime, &startTime, &endTime});
    script::ExpectNumbers(script, kTag, numbers, 4, "event, load time, start, end");
    if (!script.ReadFloat(speed)) script::ExpectNumbers(script, kTag, 0, 1, "speed");
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&unusedA, &unusedB, &scaleX, &scaleY}), 4,
                          "two spare numbers, scale x, scale y");
    const bool modeRead = script.ReadWord(word);
    script::ExpectWord(script, kTag, "mode word", modeRead, word, {"LOOP", "LAST_FRAME", "NO_FRAME"},
                       "the animation plays in a loop");
    if (!archive.empty()) script::CheckNamedFile(where, "animation archive", archive);
    if (++blocks == kSlots + 1)
      std::fprintf(stderr, "demo.ini: more than %d <ANIMATION> blocks; the rest are skipped\n", kSlots);
    if (slot < 0) continue;

    std::memcpy(archiveName_[slot], name, sizeof name);
    eventNumber_[slot] = static_cast<int8_t>(eventNumber);  // the low 8 bits
    loadTime_[slot] = loadTime;
    startTime_[slot] = startTime;
    endTime_[slot] = endTime;
    speed_[slot] = speed;
    unused_[slot][0] = unusedA;
    unused_[slot][1] = unusedB;
    scaleX_[slot] = scaleX;
    scaleY_[slot] = scaleY;
    if (std::strcmp(word, "LOOP") == 0) mode_[slot] = 0;
    if (std::strcmp(word, "LAST_FRAME") == 0) mode_[slot] = 1;
    if (std::strcmp(word, "NO_FRAME") == 0) mode_[slot] = 2;
    ++count_;
    if (script::LoadsWhileReading(loadTime, endTime)) Load(slot, device);
  }
  return 0;
}

void CAnimPlayer::Release() {
  for (int i = 0; i < kSlots; ++i) {
    table_[i].reset();
    loaded_[i] = false;
  }
}

uint32_t CAnimPlayer::FrameAt(int32_t t, float speed, int32_t frameCount) {
  // The product is held inside 32 bits; frames run from demo time 0, not from the start.
  double product = std::trunc(static_cast<double>(t) * static_cast<double>(speed));
  if (!(product >= -2147483648.0)) product = -2147483648.0;
  if (product > 2147483647.0) product = 2147483647.0;
  const int32_t n = static_cast<int32_t>(product);
  return static_cast<uint32_t>(n) % static_cast<uint32_t>(frameCount);
}

HRESULT CAnimPlayer::Render(IDirect3DDevice8* device, int32_t t) {
  for (int i = 0; i < count_; ++i) {
    if (loadTime_[i] < t && t < endTime_[i] && !loaded_[i]) Load(i, device);
    if (startTime_[i] < t && t < endTime_[i] && loaded_[i]) {
      const int32_t frames = table_[i]->GetEventFrameCount(eventNumber_[i]);
      if (frames > 0)
        table_[i]->DrawEventScaled(static_cast<float>(scaleX_[i] / 100), static_cast<float>(scaleY_[i] / 100),
                                   FrameAt(t, speed_[i], frames), eventNumber_[i]);
    }
    if (t > endTime_[i] && loaded_[i]) {
      table_[i].reset();
      loaded_[i] = false;
    }
  }
  return 0;
}
