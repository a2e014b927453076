// Event tables of sprite animations (see event.h): loading from a packed archive, frame-image
// naming, drawing single frames through the shared frame-image sprites, and the text dump.
#include "anim/event.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "anim/filesystem.h"
#include "platform/os/paths.h"
#include "script/diagnostics.h"
#include "sprites/sprite.h"
#include "sprites/texture_cache.h"

namespace {

// Bytes are combined unsigned before the final cast, so FF FF FF FF reads as -1.
int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Copies a 256-byte text field, keeping the buffer terminated.
void CopyText(char* to, const uint8_t* from) {
  // Copies the whole field even past an earlier zero; the last byte is forced to zero so a field
  // with no terminator still ends inside the buffer.
  std::memcpy(to, from, kEventNameSize);
  to[kEventNameSize - 1] = 0;
}

}  // namespace

// --- CEvent --------------------------------------------------------------------------------------

CEvent::CEvent() : name(new char[kEventNameSize]()) {}

CEvent::~CEvent() = default;

char* CEvent::GetName() { return name.get(); }

// Only the count changes; the arrays keep their size until the next Alloc call, and the accessors
// check both, so a frame beyond either reads 0.
void CEvent::SetFrameCount(int32_t n) { frameCount = n > 0 ? n : 0; }

int32_t CEvent::GetFrameCount() { return frameCount; }

void CEvent::AllocXY() {
  x.assign(static_cast<size_t>(frameCount), 0);
  y.assign(static_cast<size_t>(frameCount), 0);
}

int32_t CEvent::GetX(int32_t k) { return Has(k, x) ? x[k] : 0; }
void CEvent::SetX(int32_t k, int32_t value) {
  if (Has(k, x)) x[k] = value;
}
int32_t CEvent::GetY(int32_t k) { return Has(k, y) ? y[k] : 0; }
void CEvent::SetY(int32_t k, int32_t value) {
  if (Has(k, y)) y[k] = value;
}

void CEvent::AllocImage() { image.assign(static_cast<size_t>(frameCount), 0); }

int32_t CEvent::GetImage(int32_t k) { return Has(k, image) ? image[k] : 0; }
void CEvent::SetImage(int32_t k, int32_t value) {
  if (Has(k, image)) image[k] = value;
}

void CEvent::AllocFlag() { flag.assign(static_cast<size_t>(frameCount), 0); }

// The same bounds as Has, written out because flag holds bytes rather than int32_t.
uint8_t CEvent::GetFlag(int32_t k) { return k >= 0 && k < frameCount && size_t(k) < flag.size() ? flag[k] : 0; }
void CEvent::SetFlag(int32_t k, int32_t value) {
  if (k >= 0 && k < frameCount && size_t(k) < flag.size()) flag[k] = static_cast<uint8_t>(value);
}

void CEvent::AllocText() {
  // Existing buffers are kept, so each later flagged frame copies its texts over the same two
  // buffers.
  if (!text1) text1.reset(new char[kEventTextSize]());
  if (!text2) text2.reset(new char[kEventTextSize]());
}

char* CEvent::GetText1() { return text1.get(); }
char* CEvent::GetText2() { return text2.get(); }

// --- frame-image names ---------------------------------------------------------------------------

FrameImageName::FrameImageName(const char* entryName) : name(entryName ? entryName : "") {
  // With fewer than three characters there is nothing to overwrite; the empty name makes the
  // loader skip every archive lookup.
  if (name.size() < 3) name.clear();
  Write();
}

void FrameImageName::Next() {
  // e.g. digits 0, 0, 9 become 0, 1, 0, and "anim.009" turns into "anim.010".
  if (++digits[2] == 10) {
    digits[2] = 0;
    if (++digits[1] == 10) {
      digits[1] = 0;
      ++digits[0];
    }
  }
  Write();
}

void FrameImageName::Write() {
  if (name.empty()) return;
  const size_t at = name.size() - 3;
  for (int i = 0; i < 3; ++i) name[at + i] = static_cast<char>('0' + digits[i]);
}

// --- CEventEVT -----------------------------------------------------------------------------------

CEventEVT::CEventEVT(const char* archivePath, const char* entryName, IDirect3DDevice8* device) {
  auto archive = std::make_unique<CFileSystem>(archivePath);
  // The result is taken as the number of bytes in archive->data; zero or less counts as no table.
  const int32_t n = archive->Load(entryName);
  if (n <= 0) {
    // Missing archives are said by the script's reader and by this load alike, once.
    if (!archivePath || !entryName) return;
    if (!script::FileExists(archivePath))
      script::ReportMissingFile("animation archive", archivePath);
    else
      script::Report(archivePath, std::string("no event table ") + entryName + " in the packed archive");
    return;
  }
  // ParseTable copies everything it keeps out of the span, so the events no longer depend on
  // archive->data once it returns.
  ParseTable(std::span<const uint8_t>(archive->data.get(), static_cast<size_t>(n)));

  // Frame images: the entry name with its last three characters replaced by the image number.
  FrameImageName frameName(entryName);
  images.reserve(static_cast<size_t>(imageCount));
  // One slot per image up front, so the loop stores each image's size by its index.
  imageBytes.assign(static_cast<size_t>(imageCount), 0);
  const std::string archiveName = sprites::SourcePath(archivePath);
  // Frames that draw nothing, by why: said after the loop, one line for each why.
  std::vector<std::string> missing, undecodable, overBudget;
  // Next runs with each j, so image j carries the digits of j: the entry "anim.evt" gives anim.000
  // for j = 0 and anim.042 for j = 42.
  for (int32_t j = 0; j < imageCount; ++j, frameName.Next()) {
    auto sprite = std::make_unique<CSprite>(255, 255, 255, 255);
    const char* name = frameName.c_str();
    // Records that point at the same stored bytes name one image: it is decoded once and its
    // texture shared. A missing frame image leaves the sprite without a texture: it draws nothing.
    const int32_t location = name[0] ? archive->GetLokation(name) : 0;
    // The key joins the archive's path with the record's location and stored length, so records
    // with the same location and length give one key and share one texture; with an empty name
    // both numbers are 0.
    const std::string source = "pak:" + archiveName + "@" + std::to_string(location) + "," +
                               std::to_string(name[0] ? archive->GetLength(name) : 0);
    int32_t bytes = 0;
    bool read = false;
    // read tells whether this loader ran, so the size below comes from the bytes it read or, when
    // it did not run, from the record.
    sprite->LoadShared(source, device, [&] {
      read = true;
      bytes = name[0] ? archive->Load(name) : 0;
      return bytes > 0 ? std::span<const uint8_t>(archive->data.get(), static_cast<size_t>(bytes))
                       : std::span<const uint8_t>();
    });
    // A shared texture was made from a record that loaded whole: its unpacked length.
    imageBytes[j] = read ? bytes : archive->GetOriginalLength(name);
    // Without a device no texture is expected and nothing is reported; otherwise a frame counts as
    // over budget, else as undecodable when bytes were found, else as missing.
    if (!sprite->Texture() && device)
      (sprite->OverBudget() ? overBudget : imageBytes[j] > 0 ? undecodable : missing).push_back(name);
    images.push_back(std::move(sprite));
  }
  // One name gives a sentence of its own, several give a count and the run of names, and an empty
  // list says nothing.
  auto say = [&](const std::vector<std::string>& names, const char* why) {
    if (names.size() == 1)
      script::Report(archivePath, "frame image " + names[0] + " " + why);
    else if (!names.empty())
      script::Report(archivePath, script::Count(names.size()) + " frame images " + why + ": " + script::Run(names));
  };
  say(missing, "cannot be found in the packed archive");
  say(undecodable, "in the packed archive cannot be decoded");
  say(overBudget, "in the packed archive would pass DEMO_MAX_TEXTURE_BYTES");
  archive->data.reset();  // the textures hold the images now
}

CEventEVT::~CEventEVT() = default;

// Every count is reset first, so a short or empty span leaves an empty table instead of the
// previous one.
void CEventEVT::ParseTable(std::span<const uint8_t> bytes) {
  events.clear();
  version = 0;
  imageCount = 0;
  eventCount = 0;
  // The header holds the version byte at 0, the image count at 1 and the event count at 5, each
  // count little-endian.
  if (bytes.size() < static_cast<size_t>(kEventHeaderSize)) return;
  version = bytes[0];
  const int32_t images = ReadLe32(&bytes[1]);
  imageCount = images < 0 ? 0 : (images > kEventMaxImages ? kEventMaxImages : images);
  // The event count is not clamped: a negative one skips the loop, and a large one ends at the
  // first event that no longer fits.
  const int32_t count = ReadLe32(&bytes[5]);

  size_t at = kEventHeaderSize;
  for (int32_t e = 0; e < count; ++e) {
    // An event that does not fit in the entry ends the table.
    if (bytes.size() - at < static_cast<size_t>(kEventNameSize) + 4) break;
    const int32_t frames = ReadLe32(&bytes[at + kEventNameSize]);
    // Counted in 64 bits so a huge frame count cannot overflow; with a 256-byte name and 256-byte
    // texts a frame takes 525 bytes, so 2 frames need 256 + 4 + 1050 = 1310.
    const uint64_t need = kEventNameSize + 4 + static_cast<uint64_t>(frames < 0 ? 0 : frames) * kEventFrameSize;
    if (frames < 0 || need > bytes.size() - at) break;

    auto event = std::make_unique<CEvent>();
    CopyText(event->GetName(), &bytes[at]);
    event->SetFrameCount(frames);
    event->AllocXY();
    event->AllocImage();
    event->AllocFlag();
    const uint8_t* frame = &bytes[at + kEventNameSize + 4];
    // Frame layout: x, y, image number, one flag byte, then the two texts.
    for (int32_t k = 0; k < frames; ++k, frame += kEventFrameSize) {
      event->SetX(k, ReadLe32(frame));
      event->SetY(k, ReadLe32(frame + 4));
      event->SetImage(k, ReadLe32(frame + 8));
      event->SetFlag(k, frame[12]);
      // Texts are kept for the event's last flagged frame only.
      if (frame[12] != 0) {
        event->AllocText();
        CopyText(event->GetText1(), frame + 13);
        CopyText(event->GetText2(), frame + 13 + kEventTextSize);
      }
    }
    events.push_back(std::move(event));
    at += static_cast<size_t>(need);
  }
  // The number of events actually kept, which can be lower than the header's count.
  eventCount = static_cast<int32_t>(events.size());
}

CEvent* CEventEVT::GetEvent(int n) { return n >= 0 && n < eventCount ? events[n].get() : nullptr; }

CSprite* CEventEVT::GetImageSprite(int j) {
  return j >= 0 && static_cast<size_t>(j) < images.size() ? images[j].get() : nullptr;
}

int32_t CEventEVT::iGetImageBytes(int j) const {
  return j >= 0 && static_cast<size_t>(j) < imageBytes.size() ? imageBytes[j] : 0;
}

CEvent* CEventEVT::SelectNumbered(int n) { return GetEvent(n); }

CEvent* CEventEVT::SelectNamed(const char* name) {
  if (!name) return nullptr;
  CEvent* found = nullptr;
  for (auto& event : events)
    if (std::strncmp(event->GetName(), name, kEventNameSize) == 0) found = event.get();
  return found;
}

int32_t CEventEVT::GetEventFrameCount(int n) {
  CEvent* event = GetEvent(n);
  return event ? event->GetFrameCount() : 0;
}

void CEventEVT::DrawFrame(CEvent* event, uint32_t f, bool useFramePosition, int x, int y, const float* scale) {
  if (!event || event->GetFrameCount() <= 0) return;
  const int32_t last = event->GetFrameCount() - 1;
  // A frame past the end, including a negative one from FrameAt read as unsigned, shows the last
  // frame: with 30 frames, 0xFFFFFFEC gives 29.
  const int32_t k = f > static_cast<uint32_t>(last) ? last : static_cast<int32_t>(f);
  // An image number outside the loaded images gives no sprite, and the frame draws nothing.
  CSprite* sprite = GetImageSprite(event->GetImage(k));
  if (!sprite) return;
  // The position is set on the shared sprite before every draw, since another event drawing the
  // same image may have moved it.
  if (useFramePosition)
    sprite->SetPosition(static_cast<float>(event->GetX(k)), static_cast<float>(event->GetY(k)));
  else
    sprite->SetPosition(static_cast<float>(x), static_cast<float>(y));
  if (scale) sprite->SetScale(scale[0], scale[1]);
  sprite->Draw();
}

void CEventEVT::DrawEventAt(int x, int y, uint32_t f, int n) { DrawFrame(SelectNumbered(n), f, false, x, y, nullptr); }

void CEventEVT::DrawEvent(uint32_t f, int n) { DrawFrame(SelectNumbered(n), f, true, 0, 0, nullptr); }

void CEventEVT::DrawNamedEventAt(int x, int y, uint32_t f, const char* name) {
  DrawFrame(SelectNamed(name), f, false, x, y, nullptr);
}

void CEventEVT::DrawNamedEvent(uint32_t f, const char* name) { DrawFrame(SelectNamed(name), f, true, 0, 0, nullptr); }

void CEventEVT::DrawEventScaled(float scaleX, float scaleY, uint32_t f, int n) {
  const float scale[2] = {scaleX, scaleY};
  DrawFrame(SelectNumbered(n), f, true, 0, 0, scale);
}

std::string CEventEVT::FormatText() {
  // The version line always reads 2, whatever the table's version byte holds.
  std::string text = "<EV2>\nVERSION\n2\n\nFRAMES\n" + std::to_string(imageCount) + "\n\nEVENTS\n" +
                     std::to_string(eventCount) + "\n\n";
  // Per frame only the image, x and y are written; flags and texts are left out of the text.
  for (auto& event : events) {
    text += "EVENT\nNAME\n";
    text += event->GetName();
    text += "\nFRAMECOUNT\n" + std::to_string(event->GetFrameCount()) + "\nTABLE\n";
    for (int32_t k = 0; k < event->GetFrameCount(); ++k)
      text += std::to_string(event->GetImage(k)) + " " + std::to_string(event->GetX(k)) + " " +
              std::to_string(event->GetY(k)) + "\n";
  }
  text += "</EV2>\n";
  return text;
}

void CEventEVT::WriteText() {
  // Opened in text mode under a relative name; when it cannot be opened nothing is written and no
  // message is given.
  FILE* file = os::OpenFile("anim.ev2", "w");
  if (!file) return;
  const std::string text = FormatText();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}
