// The animation player (see anim_player.h).
#include "anim/anim_player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/d3d/types.h"
#include "script/diagnostics.h"
#include "script/tags.h"
#include "script/load_policy.h"
#include "script/script_file.h"

namespace {

// Only words equal to this tag start a block; any other word between blocks is passed over by the
// continue in Init.
const char* const kTag = script::TagWord(script::Block::Animation);

}  // namespace

CAnimPlayer::CAnimPlayer() = default;

CAnimPlayer::~CAnimPlayer() { Release(); }

// Marks the slot loaded even when the table comes out empty (missing archive or entry), so Render
// does not retry every frame; an empty table has no events and draws nothing.
void CAnimPlayer::Load(AnimSlot& slot, IDirect3DDevice8* device) {
  slot.table = std::make_unique<CEventEVT>(slot.archiveName, "anim.evt", device);
  slot.loaded = true;
}

HRESULT CAnimPlayer::Init(IDirect3DDevice8* device) {
  os::ScriptWordReader script;
  if (!script::OpenScript(script)) return 0;
  char word[os::ScriptWordReader::kWordBuffer] = {};
  // The same buffer also receives each block's mode word, so the loop ends at "</DEMO>" whether it
  // is read as a tag or as a block's last word.
  while (std::strcmp(word, "</DEMO>") != 0 && script.ReadWord(word)) {
    if (std::strcmp(word, kTag) != 0) continue;
    const int tagLine = script.Line();
    // Past the last slot the items are still read, so none of them is taken for a tag.
    AnimSlot* slot = count_ < kSlots ? &slots_[count_] : nullptr;
    char name[sizeof AnimSlot::archiveName] = {};
    int32_t eventNumber = 0, loadTime = 0, startTime = 0, endTime = 0, unusedA = 0, unusedB = 0, scaleX = 0,
            scaleY = 0;
    float speed = 0.0f;
    const std::string where = script::Where(script);
    std::string archive;
    if (script.ReadWord(archive)) os::StoreName(name, sizeof name, archive);
    const int numbers = script.ReadNumbers({&eventNumber, &loadTime, &startTime, &endTime});
    script::ExpectNumbers(script, kTag, numbers, 4, "event, load time, start, end");
    if (!script.ReadFloat(speed)) script::ExpectNumbers(script, kTag, 0, 1, "speed");
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&unusedA, &unusedB, &scaleX, &scaleY}), 4,
                          "two spare numbers, scale x, scale y");
    const bool modeRead = script.ReadWord(word);
    script::ExpectWord(script, kTag, "mode word", modeRead, word, {"LOOP", "LAST_FRAME", "NO_FRAME"},
                       "the animation plays in a loop");
    if (!archive.empty()) script::CheckNamedFile(where, "animation archive", archive);
    if (!slot) script::ReportTableFull(script::Block::Animation, kSlots);
    if (!slot) continue;

    std::memcpy(slot->archiveName, name, sizeof name);
    slot->line = tagLine;
    // e.g. 200 becomes -56; GetEventFrameCount gives 0 for a negative number, so such an entry
    // never draws.
    slot->eventNumber = static_cast<int8_t>(eventNumber);  // the low 8 bits
    slot->loadTime = loadTime;
    slot->startTime = startTime;
    slot->endTime = endTime;
    slot->speed = speed;
    slot->unused[0] = unusedA;
    slot->unused[1] = unusedB;
    slot->scaleX = scaleX;
    slot->scaleY = scaleY;
    if (std::strcmp(word, "LOOP") == 0) slot->mode = AnimSlot::kModeLoop;
    if (std::strcmp(word, "LAST_FRAME") == 0) slot->mode = AnimSlot::kModeLastFrame;
    if (std::strcmp(word, "NO_FRAME") == 0) slot->mode = AnimSlot::kModeNoFrame;
    ++count_;
    // Entries for which LoadsWhileReading holds get their table now; the rest wait for Render's
    // load window.
    if (script::LoadsWhileReading(loadTime, endTime)) Load(*slot, device);
  }
  return 0;
}

// Walks every slot, not only the first count_; a slot already released is simply reset again, and
// the destructor calls this too.
void CAnimPlayer::Release() {
  for (AnimSlot& slot : slots_) {
    slot.table.reset();
    slot.loaded = false;
  }
}

uint32_t CAnimPlayer::FrameAt(int32_t t, float speed, int32_t frameCount) {
  // The product is held inside 32 bits; frames run from demo time 0, not from the start.
  double product = std::trunc(static_cast<double>(t) * static_cast<double>(speed));
  // The negated test also sends NaN (e.g. t = 0 with an infinite speed) to the lowest value, while
  // plus infinity is held to the highest.
  if (!(product >= -2147483648.0)) product = -2147483648.0;
  if (product > 2147483647.0) product = 2147483647.0;
  // e.g. t = 1000, speed 0.5, 30 frames: 500 % 30 = 20; with speed -0.5, -500 % 30 = -20, returned
  // as 0xFFFFFFEC.
  const int32_t n = static_cast<int32_t>(product);
  // The remainder keeps the sign of n, as integer division does; the draw reads the frame as
  // unsigned, so a negative remainder lies past the last frame and the event's last frame shows.
  return static_cast<uint32_t>(n % frameCount);
}

HRESULT CAnimPlayer::Render(IDirect3DDevice8* device, int32_t t) {
  for (int i = 0; i < count_; ++i) {
    AnimSlot& slot = slots_[i];
    // Both comparisons are strict: with load 0, start 100, end 500 the table loads from t = 1,
    // draws for t = 101..499, is left alone at t = 500 and is freed from t = 501.
    if (slot.loadTime < t && t < slot.endTime && !slot.loaded) Load(slot, device);
    if (slot.startTime < t && t < slot.endTime && slot.loaded) {
      // Gives 0 for an event number outside the table, which covers an empty table too; FrameAt
      // needs a positive count, so the test keeps the modulo away from zero.
      const int32_t frames = slot.table->GetEventFrameCount(slot.eventNumber);
      if (frames > 0)
        slot.table->DrawEventScaled(static_cast<float>(slot.scaleX / 100), static_cast<float>(slot.scaleY / 100),
                                    FrameAt(t, slot.speed, frames), slot.eventNumber);
    }
    // Once freed, a later t back between the load and end times loads the table again through the
    // first test.
    if (t > slot.endTime && slot.loaded) {
      slot.table.reset();
      slot.loaded = false;
    }
  }
  return 0;
}

// Slots in the order their blocks were read; blocks dropped for a full table are not listed.
void CAnimPlayer::ListElements(script::Elements& out) const {
  for (int i = 0; i < count_; ++i) {
    const AnimSlot& slot = slots_[i];
    out.push_back({script::Block::Animation, slot.archiveName, slot.line, slot.loadTime, slot.startTime, slot.endTime});
  }
}
