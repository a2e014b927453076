// Event tables drawing on a headless device: an animation archive made by demo-pack from PNG frame
// images, loaded by CEventEVT and drawn frame by frame; pixels probed in the middle of each image.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "anim/archive_writer.h"
#include "anim/event.h"
#include "anim/event_format.h"
#include "anim/filesystem.h"
#include "apps/pack/command_line.h"
#include "script/diagnostics.h"
#include "sprites/sprite.h"
#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"

namespace {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlack = 0xff000000;

class EventDrawTest : public SceneDeviceTest {
 protected:
  // An animation of two 32 x 32 frame images (red, green) and two events:
  // walk: red at (20, 20), green at (100, 100); hop: green at (150, 30).
  std::string MakeArchive(const char* method) {
    const std::string dir = testsupport::FreshDir();
    testsupport::WriteFile(dir + "/red.png", fixtures::PngRgba(32, 32, fixtures::Solid(32, 32, kRed)));
    testsupport::WriteFile(dir + "/green.png", fixtures::PngRgba(32, 32, fixtures::Solid(32, 32, kGreen)));
    testsupport::WriteText(dir + "/anim.ev2",
                           "<EV2>\nVERSION\n2\n\nFRAMES\n2\n\nEVENTS\n2\n\n"
                           "EVENT\nNAME\nwalk\nFRAMECOUNT\n2\nTABLE\n0 20 20\n1 100 100\n"
                           "EVENT\nNAME\nhop\nFRAMECOUNT\n1\nTABLE\n1 150 30\n</EV2>\n");
    std::ostringstream out, err;
    const std::string archive = dir + "/walk.pak";
    EXPECT_EQ(PackMain({"anim", archive, "--method", method, dir + "/anim.ev2", dir + "/red.png", dir + "/green.png"},
                       out, err),
              0)
        << err.str();
    return archive;
  }
};

TEST_F(EventDrawTest, DrawsFramesAtTheirPositions) {
  for (const char* method : {"stored", "lzss", "lzari"}) {
    CEventEVT table(MakeArchive(method).c_str(), "anim.evt", device_.get());
    ASSERT_EQ(table.GetEventFrameCount(0), 2) << method;
    table.DrawEvent(0, 0);
    table.DrawEvent(7, 0);  // past the end: the last frame
    table.DrawEvent(0, 1);
    table.DrawEvent(0, 2);  // no such event: nothing
    const auto frame = Frame();
    EXPECT_TRUE(RgbNear(At(frame, 36, 36), kRed)) << method;
    EXPECT_TRUE(RgbNear(At(frame, 116, 116), kGreen)) << method;
    EXPECT_TRUE(RgbNear(At(frame, 166, 46), kGreen)) << method;
    EXPECT_TRUE(RgbNear(At(frame, 70, 70), kBlack)) << method;
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0);
    device_->BeginScene();
  }
}

TEST_F(EventDrawTest, ScaleStaysWithTheSharedImage) {
  CEventEVT table(MakeArchive("lzss").c_str(), "anim.evt", device_.get());
  table.DrawEventScaled(2.0f, 2.0f, 0, 1);  // hop: green, 64 x 64 from (150, 30)
  table.DrawEvent(1, 0);                    // walk frame 1: green again, at (100, 100), still scaled by 2
  table.DrawEvent(0, 0);                    // walk frame 0: red, never scaled
  const auto frame = Frame();
  EXPECT_TRUE(RgbNear(At(frame, 200, 80), kGreen));
  EXPECT_TRUE(RgbNear(At(frame, 150, 150), kGreen));  // only inside the scaled image
  EXPECT_TRUE(RgbNear(At(frame, 36, 36), kRed));
  EXPECT_TRUE(RgbNear(At(frame, 60, 60), kBlack));
}

// Directory records that point at the same stored bytes name one image: decoded once, one texture.
TEST_F(EventDrawTest, RecordsOfTheSameBytesShareOneTexture) {
  const std::string path = MakeArchive("stored");
  std::vector<uint8_t> archive = testsupport::ReadFile(path);
  // Records of 27 bytes before the 14-byte trailer: name[13], location, length, original length,
  // method. Point anim.001 at the stored bytes of anim.000.
  const size_t trailer = archive.size() - 14;
  auto record = [&](const char* name) -> uint8_t* {
    for (size_t at = trailer; at >= 27; at -= 27)
      if (std::string(reinterpret_cast<const char*>(&archive[at - 27])) == name) return &archive[at - 27];
    return nullptr;
  };
  uint8_t* red = record("anim.000");
  uint8_t* green = record("anim.001");
  ASSERT_TRUE(red && green);
  std::copy(red + 13, red + 25, green + 13);
  ASSERT_TRUE(testsupport::WriteFile(path, archive));

  CEventEVT table(path.c_str(), "anim.evt", device_.get());
  ASSERT_TRUE(table.GetImageSprite(0) && table.GetImageSprite(1));
  ASSERT_NE(table.GetImageSprite(0)->Texture(), nullptr);
  EXPECT_EQ(table.GetImageSprite(0)->Texture(), table.GetImageSprite(1)->Texture());
  EXPECT_EQ(table.iGetImageBytes(1), table.iGetImageBytes(0));
  table.DrawEvent(1, 0);  // walk frame 1 shows the red image now
  EXPECT_TRUE(RgbNear(At(Frame(), 116, 116), kRed));
}

// Frames that draw nothing are said in one line for each why, however many they are: a table of
// 1,000 images over an archive holding one image and two damaged ones.
TEST_F(EventDrawTest, FramesThatDrawNothingAreSaidInOneLineForEachWhy) {
  EventTableRecord table;
  table.imageCount = 1000;
  table.events.push_back({"walk", {}});
  const std::vector<uint8_t> red = fixtures::PngRgba(32, 32, fixtures::Solid(32, 32, kRed));
  const std::vector<uint8_t> junk(40, 0x5a);
  std::vector<uint8_t> archive;
  std::string error;
  ASSERT_TRUE(BuildArchive({PackEntry("anim.evt", kMethodStored, WriteEventTable(table)),
                            PackEntry("anim.000", kMethodStored, red), PackEntry("anim.001", kMethodStored, junk),
                            PackEntry("anim.002", kMethodStored, junk)},
                           archive, error))
      << error;
  const std::string path = testsupport::FreshDir() + "/w.pak";
  testsupport::WriteFile(path, archive);
  script::ForgetReported();
  testsupport::StderrCapture stderrCapture;
  CEventEVT events(path.c_str(), "anim.evt", device_.get());
  EXPECT_EQ(stderrCapture.Take(),
            path + ": 997 frame images cannot be found in the packed archive: anim.003 ... anim.999\n" + path +
                ": 2 frame images in the packed archive cannot be decoded: anim.001, anim.002\n");
  EXPECT_NE(events.GetImageSprite(0)->Texture(), nullptr);
  script::ForgetReported();
}

}  // namespace
