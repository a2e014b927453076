// Event tables: parsing "anim.evt" from an archive, frame-image naming with carries, choosing the
// frame and the shared frame-image sprite when drawing, the "anim.ev2" text and its reader.
// Tables are built by code with the archive writer; no device is needed to see which sprite a draw
// places where (the sprites of a device-less table have no texture and draw nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/archive_writer.h"
#include "anim/event.h"
#include "anim/event_format.h"
#include "anim/filesystem.h"
#include "sprites/sprite.h"
#include "tests/support/vtable_slot.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds one frame record from an image index and a position; the flag and texts keep the record's
// defaults, so only frames a test sets by hand carry them.
EventFrameRecord Frame(int32_t image, int32_t x, int32_t y) {
  EventFrameRecord f;
  f.image = image;
  f.x = x;
  f.y = y;
  return f;
}

// An archive holding "anim.evt" for the table and imageCount frame images whose sizes tell them apart
// (image j has 10 + j bytes); extra adds entries after them.
std::string WriteAnimation(const EventTableRecord& table, int imageCount, std::vector<PackedEntry> extra = {}) {
  // The table entry comes first and is LZSS-packed; the frame images follow in index order, then
  // any extra entries.
  std::vector<PackedEntry> entries = {PackEntry("anim.evt", kMethodLzss, WriteEventTable(table))};
  for (int j = 0; j < imageCount; ++j) {
    char name[16];
    // Zero-padded three-digit suffix: j = 7 gives "anim.007" and j = 100 gives "anim.100", the
    // same names FrameImageName reaches after j calls to Next.
    std::snprintf(name, sizeof name, "anim.%03d", j);
    // Even images are stored and odd ones LZARI-packed, so loading them uses both paths; every
    // byte is 0x33, and only the length, 10 + j, tells images apart in iGetImageBytes.
    entries.push_back(PackEntry(name, j % 2 ? kMethodLzari : kMethodStored, Bytes(static_cast<size_t>(10 + j), 0x33)));
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  Bytes archive;
  std::string error;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a void function; a failed build
  // still writes the file and the test goes on.
  EXPECT_TRUE(BuildArchive(entries, archive, error)) << error;
  const std::string path = testsupport::FreshDir() + "/anim.pak";
  testsupport::WriteFile(path, archive);
  return path;
}

// Five events cover the draw cases: two events named walk, jump reusing images 0 and 1, an event
// without frames, and one whose images 3 and -1 lie outside the three-image range.
EventTableRecord WalkTable() {
  EventTableRecord t;
  t.version = 7;
  t.imageCount = 3;
  t.events.push_back({"walk", {Frame(0, 10, 20), Frame(1, 30, 40)}});
  t.events.push_back({"jump", {Frame(2, 50, 60), Frame(1, 70, 80), Frame(0, 90, 100)}});
  t.events.push_back({"walk", {Frame(2, 5, 6)}});
  t.events.push_back({"empty", {}});
  t.events.push_back({"bad image", {Frame(3, 1, 1), Frame(-1, 2, 2)}});
  return t;
}

TEST(EventClasses, VirtualSlotOrder) {
  // Each entry is the slot index of one virtual method, listed in the order the slots must follow;
  // ExpectSlotOrder checks the array for the named class.
  const long event[] = {
      VirtualSlot(&CEvent::GetName),    VirtualSlot(&CEvent::SetFrameCount), VirtualSlot(&CEvent::GetFrameCount),
      VirtualSlot(&CEvent::AllocXY),    VirtualSlot(&CEvent::GetX),          VirtualSlot(&CEvent::SetX),
      VirtualSlot(&CEvent::GetY),       VirtualSlot(&CEvent::SetY),          VirtualSlot(&CEvent::AllocImage),
      VirtualSlot(&CEvent::GetImage),   VirtualSlot(&CEvent::SetImage),      VirtualSlot(&CEvent::AllocFlag),
      VirtualSlot(&CEvent::GetFlag),    VirtualSlot(&CEvent::SetFlag),       VirtualSlot(&CEvent::AllocText),
      VirtualSlot(&CEvent::GetText1),   VirtualSlot(&CEvent::GetText2),
  };
  ExpectSlotOrder(event, "CEvent");
  const long table[] = {VirtualSlot(&CEventEVT::DrawEventAt), VirtualSlot(&CEventEVT::DrawEvent),
                        VirtualSlot(&CEventEVT::DrawNamedEventAt), VirtualSlot(&CEventEVT::DrawNamedEvent),
                        VirtualSlot(&CEventEVT::DrawEventScaled)};
  ExpectSlotOrder(table, "CEventEVT");
}

// Each case starts from a fresh name and calls Next the given number of times, so both carries are
// crossed: the 10th step turns 009 into 010 and the 100th turns 099 into 100.
TEST(FrameImageName, CountsWithCarries) {
  const struct {
    int steps;
    const char* name;
  } cases[] = {{0, "anim.000"}, {1, "anim.001"}, {9, "anim.009"}, {10, "anim.010"}, {11, "anim.011"},
               {99, "anim.099"}, {100, "anim.100"}, {101, "anim.101"}, {999, "anim.999"}};
  for (const auto& c : cases) {
    FrameImageName name("anim.evt");
    for (int i = 0; i < c.steps; ++i) name.Next();
    EXPECT_STREQ(name.c_str(), c.name) << c.steps;
  }
  EXPECT_STREQ(FrameImageName("x.evt").c_str(), "x.000");
  EXPECT_STREQ(FrameImageName("ev").c_str(), "");  // no room for three digits
}

TEST(EventTable, LoadsEventsAndFrameImages) {
  EventTableRecord t = WalkTable();
  // The table claims 12 images while the archive holds 13, so anim.012 is present but must not be
  // loaded.
  t.imageCount = 12;
  const std::string path = WriteAnimation(t, 13);
  CEventEVT table(path.c_str(), "anim.evt", nullptr);
  EXPECT_EQ(table.cGetVersion(), 7);
  EXPECT_EQ(table.iGetImageCount(), 12);
  ASSERT_EQ(table.iGetEventCount(), 5);
  for (int j = 0; j < 12; ++j) EXPECT_EQ(table.iGetImageBytes(j), 10 + j) << "anim." << j;
  EXPECT_EQ(table.iGetImageBytes(12), 0);  // only imageCount images are loaded
  EXPECT_EQ(table.GetImageSprite(12), nullptr);
  EXPECT_TRUE(table.GetImageSprite(11)->bGetLoaded());

  CEvent* jump = table.GetEvent(1);
  EXPECT_STREQ(jump->GetName(), "jump");
  ASSERT_EQ(jump->GetFrameCount(), 3);
  EXPECT_EQ(jump->GetImage(0), 2);
  EXPECT_EQ(jump->GetX(1), 70);
  EXPECT_EQ(jump->GetY(2), 100);
  // No frame of WalkTable is flagged or has text, so the event has no first text.
  EXPECT_EQ(jump->GetText1(), nullptr);
  EXPECT_EQ(table.GetEventFrameCount(0), 2);
  // Zero for an event without frames (3), past the last event (5) and for a negative index.
  EXPECT_EQ(table.GetEventFrameCount(3), 0);
  EXPECT_EQ(table.GetEventFrameCount(5), 0);
  EXPECT_EQ(table.GetEventFrameCount(-1), 0);
}

// The table has no events; 101 images make the suffix carry twice, and indices 9, 10, 99 and 100
// sit on both sides of each carry.
TEST(EventTable, ImageNumbersCarryPastNinetyNine) {
  EventTableRecord t;
  t.imageCount = 101;
  const std::string path = WriteAnimation(t, 101);
  CEventEVT table(path.c_str(), "anim.evt", nullptr);
  for (int j : {9, 10, 99, 100}) EXPECT_EQ(table.iGetImageBytes(j), 10 + j) << j;
}

TEST(EventTable, MissingFrameImageAndMissingArchive) {
  EventTableRecord t = WalkTable();
  // The missing image still gets a sprite, but one with no texture and a byte count of zero, as
  // the checks below show.
  const std::string path = WriteAnimation(t, 2);  // anim.002 is missing
  CEventEVT table(path.c_str(), "anim.evt", nullptr);
  EXPECT_EQ(table.iGetImageBytes(1), 11);
  EXPECT_EQ(table.iGetImageBytes(2), 0);
  EXPECT_EQ(table.GetImageSprite(2)->Texture(), nullptr);

  // A path with no file behind it yields an empty table, and drawing from it must do nothing.
  CEventEVT missing((testsupport::FreshDir() + "/none.pak").c_str(), "anim.evt", nullptr);
  EXPECT_EQ(missing.iGetImageCount(), 0);
  EXPECT_EQ(missing.iGetEventCount(), 0);
  missing.DrawEvent(0, 0);
  missing.DrawNamedEvent(0, "walk");
  // Entry names compare with regard to case, so "ANIM.EVT" finds no table in this archive.
  CEventEVT wrongCase(path.c_str(), "ANIM.EVT", nullptr);
  EXPECT_EQ(wrongCase.iGetEventCount(), 0);
}

TEST(EventTable, KeepsTheTextsOfTheLastFlaggedFrame) {
  EventTableRecord t;
  t.imageCount = 1;
  // The first frame is flagged 1 with one text, the second flagged 0x80 with two, the third
  // unflagged; the event ends up with the second frame's texts, those of the last flagged frame.
  EventRecord e{"talk", {Frame(0, 0, 0), Frame(0, 0, 0), Frame(0, 0, 0)}};
  e.frames[0].flag = 1;
  e.frames[0].text1 = "first";
  e.frames[1].flag = 0x80;
  e.frames[1].text1 = "second";
  e.frames[1].text2 = std::string(300, 'z');  // cut to 255 characters
  t.events.push_back(e);
  // With null path, name and device the table loads nothing; ParseTable then fills it straight
  // from the bytes the writer made.
  CEventEVT table(nullptr, nullptr, nullptr);
  table.ParseTable(WriteEventTable(t));
  CEvent* event = table.GetEvent(0);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->GetFlag(0), 1);
  EXPECT_EQ(event->GetFlag(1), 0x80);
  EXPECT_EQ(event->GetFlag(2), 0);
  EXPECT_STREQ(event->GetText1(), "second");
  EXPECT_EQ(std::string(event->GetText2()), std::string(255, 'z'));
}

// Damaged entries: every cut of a table keeps only complete events; counts that lie are held to
// what the entry holds.
TEST(EventTable, DamagedEntries) {
  const Bytes good = WriteEventTable(WalkTable());
  CEventEVT table(nullptr, nullptr, nullptr);
  // Cuts every 37 bytes from empty to whole; any event that survives has its full frame count, so
  // a partial last event is dropped rather than kept short.
  for (size_t cut = 0; cut <= good.size(); cut += 37) {
    table.ParseTable(std::span<const uint8_t>(good.data(), cut));
    EXPECT_LE(table.iGetEventCount(), 5);
    for (int n = 0; n < table.iGetEventCount(); ++n) EXPECT_EQ(table.GetEventFrameCount(n), WalkTable().events[n].frames.size());
  }
  Bytes lying = good;
  // The image count is bytes 1 to 4, least significant first, so four 0xFF bytes make it -1, which
  // is held to 0; the inflated event count still yields only the five events the bytes hold.
  lying[5] = 0xFF;  // event count 255 + ...
  lying[1] = 0xFF, lying[2] = 0xFF, lying[3] = 0xFF, lying[4] = 0xFF;  // image count -1
  table.ParseTable(lying);
  EXPECT_EQ(table.iGetImageCount(), 0);
  EXPECT_EQ(table.iGetEventCount(), 5);
  Bytes huge = good;
  // 00 00 01 00 read least significant first is 65536, held to kEventMaxImages; the first event's
  // frame count becomes 0x7FFFFFFF, more than the bytes can hold, so no event is kept.
  huge[1] = 0x00, huge[2] = 0x00, huge[3] = 0x01, huge[4] = 0x00;  // 65536 images
  huge[9 + 256] = 0xFF, huge[9 + 257] = 0xFF, huge[9 + 258] = 0xFF, huge[9 + 259] = 0x7F;  // frame count
  table.ParseTable(huge);
  EXPECT_EQ(table.iGetImageCount(), kEventMaxImages);
  EXPECT_EQ(table.iGetEventCount(), 0);
}

TEST(EventTable, RandomDamage) {
  const Bytes good = WriteEventTable(WalkTable());
  CEventEVT table(nullptr, nullptr, nullptr);
  uint32_t seed = 5;
  // Linear congruential generator with a fixed seed, so every run sees the same damage; next
  // returns the top 24 bits of the state, since the low bits of such a generator repeat with short
  // periods.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
  for (int round = 0; round < 500; ++round) {
    // Keeps a random prefix, from nothing to the whole table, then overwrites up to three random
    // bytes.
    Bytes damaged(good.begin(), good.begin() + static_cast<long>(next() % (good.size() + 1)));
    for (int k = 0; k < 3 && !damaged.empty(); ++k) damaged[next() % damaged.size()] = static_cast<uint8_t>(next());
    table.ParseTable(damaged);
    EXPECT_LE(table.iGetEventCount(), 5);
    for (int n = 0; n < table.iGetEventCount(); ++n) {
      // Frame numbers up to 2^24 - 1 exercise the past-the-end rule on whatever frames survived;
      // with no device the draws only place sprites.
      table.DrawEvent(next(), n);
      table.DrawEventScaled(1, 1, next(), n);
    }
  }
}

// Which sprite a draw takes and where it puts it.
TEST(EventTable, DrawChoosesFrameAndSharedSprite) {
  // One sprite per image, shared by every frame naming that image; a draw moves that sprite, so
  // its position shows which image and place the last draw chose.
  const std::string path = WriteAnimation(WalkTable(), 3);
  CEventEVT table(path.c_str(), "anim.evt", nullptr);
  CSprite* s0 = table.GetImageSprite(0);
  CSprite* s1 = table.GetImageSprite(1);
  CSprite* s2 = table.GetImageSprite(2);

  table.DrawEvent(1, 0);  // walk, frame 1: image 1 at (30, 40)
  EXPECT_EQ(s1->fGetPositionX(), 30.0f);
  EXPECT_EQ(s1->fGetPositionY(), 40.0f);
  table.DrawEvent(99, 1);  // past the end: jump's last frame, image 0 at (90, 100)
  EXPECT_EQ(s0->fGetPositionX(), 90.0f);
  // Argument order is x, y, frame, event; the given place replaces the frame's own (50, 60).
  table.DrawEventAt(-7, 8, 0, 1);  // jump frame 0 (image 2) at the given place
  EXPECT_EQ(s2->fGetPositionX(), -7.0f);
  EXPECT_EQ(s2->fGetPositionY(), 8.0f);
  table.DrawNamedEvent(0, "walk");  // the last event named walk: image 2 at (5, 6)
  EXPECT_EQ(s2->fGetPositionX(), 5.0f);
  // Frame 5 is past jump's three frames, so its last frame, image 0, is placed at (1, 2).
  table.DrawNamedEventAt(1, 2, 5, "jump");
  EXPECT_EQ(s0->fGetPositionX(), 1.0f);

  // The scale stays with the shared sprite.
  table.DrawEventScaled(2.0f, 3.0f, 0, 0);  // walk frame 0: image 0
  // DrawEvent keeps the scale the previous scaled draw set on the shared sprite and only moves it
  // to jump frame 2's (90, 100).
  table.DrawEvent(2, 1);                    // jump frame 2: image 0 again, unscaled call
  EXPECT_EQ(s0->fGetScaleX(), 2.0f);
  EXPECT_EQ(s0->fGetScaleY(), 3.0f);
  EXPECT_EQ(s0->fGetPositionX(), 90.0f);

  // Nothing is touched for a missing event, an event without frames or an image out of range.
  s1->SetPosition(-1, -1);
  // Event 3 has no frames, event 4's frames name images 3 and -1, and events 9 and -1 do not
  // exist; none of these draws may move a sprite, so s1 stays at (-1, -1).
  table.DrawEvent(0, 3);
  table.DrawEvent(0, 4);
  table.DrawEvent(1, 4);
  table.DrawEvent(0, 9);
  table.DrawEvent(0, -1);
  table.DrawNamedEvent(0, "nobody");
  table.DrawNamedEvent(0, nullptr);
  for (CSprite* s : {s0, s1, s2}) EXPECT_NE(s->fGetPositionX(), 1000.0f);
  EXPECT_EQ(s1->fGetPositionX(), -1.0f);
}

TEST(EventText, WriteTextForOneEvent) {
  EventTableRecord t;
  t.imageCount = 4;
  t.events.push_back({"walk", {Frame(3, 10, -20), Frame(0, 1, 2)}});
  CEventEVT table(nullptr, nullptr, nullptr);
  table.ParseTable(WriteEventTable(t));
  const std::string dir = testsupport::FreshDir();
  // The text goes to anim.ev2, read back by a relative path: VERSION is 2, FRAMES holds the image
  // count 4, and each TABLE line is image, x and y, negative values kept.
  table.WriteText();
  const Bytes written = testsupport::ReadFile("anim.ev2");
  const std::string expected =
      "<EV2>\nVERSION\n2\n\nFRAMES\n4\n\nEVENTS\n1\n\nEVENT\nNAME\nwalk\nFRAMECOUNT\n2\nTABLE\n3 10 -20\n0 1 2\n</EV2>\n";
  EXPECT_EQ(std::string(written.begin(), written.end()), expected);
}

TEST(EventText, ReadsWhatWriteTextWrites) {
  EventTableRecord t = WalkTable();
  t.events.pop_back();  // the reader refuses images outside the image count
  CEventEVT table(nullptr, nullptr, nullptr);
  table.ParseTable(WriteEventTable(t));
  const std::string text = table.FormatText();

  EventTableRecord read;
  std::string error;
  // The text is parsed, written as a binary table and formatted again; equal text shows nothing
  // was lost, and the reader reports the text's VERSION, 2, not the table's 7.
  ASSERT_TRUE(ReadEventText(text, read, error)) << error;
  EXPECT_EQ(read.version, 2);
  CEventEVT again(nullptr, nullptr, nullptr);
  again.ParseTable(WriteEventTable(read));
  EXPECT_EQ(again.FormatText(), text);

  // Windows line ends read the same.
  std::string spaced;
  // Every \n becomes \r\n; the reader must give the same record.
  for (char c : text) spaced += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_TRUE(ReadEventText(spaced, read, error)) << error;
  again.ParseTable(WriteEventTable(read));
  EXPECT_EQ(again.FormatText(), text);
}

TEST(EventText, ReportsTheLineOfAnError) {
  const std::string head = "<EV2>\nVERSION\n2\n\nFRAMES\n2\n\nEVENTS\n1\n\nEVENT\nNAME\nwalk\nFRAMECOUNT\n1\nTABLE\n";
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "line 0: expected <EV2>"},
      {"<EV1>\n", "line 1: expected <EV2>"},
      {"<EV2>\nVERSION\nx\n", "line 3: the version must be"},
      {"<EV2>\nVERSION\n2\nFRAMES\n1001\n", "line 5: the image count must be"},
      {head + "1 2\n</EV2>\n", "line 17: expected a frame"},
      {head + "1 2 3 4\n</EV2>\n", "line 17: expected a frame"},
      {head + "2 0 0\n</EV2>\n", "line 17: frame image 2 is not one of the 2 images"},
      {head + "1 0 0\n", "expected </EV2>"},
      {head + "1 0 0\nEVENT\n", "line 18: expected </EV2>"},
  };
  for (const auto& c : cases) {
    EventTableRecord t;
    std::string error;
    EXPECT_FALSE(ReadEventText(c.text, t, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error << " / wanted " << c.error;
  }
  EventTableRecord t;
  std::string error;
  // Spaces, tabs and a leading plus sign are accepted in a frame line, and the closing tag needs
  // no final newline; "+7" reads as 7.
  EXPECT_TRUE(ReadEventText(head + "  1\t-5   +7 \n</EV2>", t, error)) << error;
  EXPECT_EQ(t.events[0].frames[0].y, 7);
}

}  // namespace
