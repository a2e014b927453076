// The image track played by the host: images from files drawn where and when their blocks say,
// fading in, and more blocks than the table holds; the order in which the frame's layers meet.
#include <cstdlib>
#include <filesystem>

#include "host/image_track.h"
#include "platform/os/settings.h"
#include "tests/host/host_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tools/content/image_files.h"
#include "tools/content/zip_writer.h"

namespace {

TEST_F(HostFixture, ImagesMoveAndFadeInOnTheTimeline) {
  testsupport::WriteFile("pics/Red.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffff0000)));
  // 50 pixels per second to the right from (10, 10), fading in from t = 100 to t = 355.
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000\n"
                    "<image> pics\\red.png 10 10 100 100 50 0 0 0 0 0 0 100 500 0 INFADE\n",
                    320, 40));
  ASSERT_EQ(host_->show->Find<ImageTrack>()->ImageCount, 1);
  EXPECT_NE(host_->show->Find<ImageTrack>()->ImageSlotTable[0].sprite, nullptr);  // load time 0: made while reading

  FrameAt(99);
  EXPECT_TRUE(Near(Pixel(14, 14), 0xff000000));
  FrameAt(300);  // 2 seconds in: 100 pixels right, alpha 200
  EXPECT_TRUE(Near(Pixel(114, 14), 0xffc80000));
  EXPECT_TRUE(Near(Pixel(14, 14), 0xff000000));
  FrameAt(460);
  EXPECT_TRUE(Near(Pixel(194, 14), 0xffff0000));  // opaque after 2.55 seconds, at x = 10 + 180
  FrameAt(500);
  EXPECT_TRUE(Near(Pixel(214, 14), 0xff000000));  // not drawn at the end time
  EXPECT_NE(host_->show->Find<ImageTrack>()->ImageSlotTable[0].sprite, nullptr);
  FrameAt(501);
  EXPECT_EQ(host_->show->Find<ImageTrack>()->ImageSlotTable[0].sprite, nullptr);
}

TEST_F(HostFixture, BlocksPastTheTableAreSkippedWithOneMessage) {
  std::string script = "<DEMO> SHOW <END> 1000\n";
  for (int i = 0; i < 258; ++i) script += "<IMAGE> none.png 0 0 100 100 0 0 0 0 0 0 0 0 10 5 NOFADE\n";
  script += "<END> 77\n";
  testsupport::StderrCapture stderrCapture;
  ASSERT_TRUE(Start(script));
  const std::string err = stderrCapture.Take();
  EXPECT_EQ(host_->show->Find<ImageTrack>()->ImageCount, 258);
  EXPECT_TRUE(testsupport::SaidOnce(err, "more than 256 <IMAGE> blocks"));
  EXPECT_EQ(host_->settings.EndTime, 77);  // the scan went on past the dropped blocks
  FrameAt(6);  // missing files: sprites that draw nothing
  EXPECT_TRUE(Near(Pixel(5, 5), 0xff000000));
}

// A show reads only inside its folder: a name leading outside it (by `..`, through a link, or
// absolute) draws nothing and the author's line says why; DEMO_ALLOW_OUTSIDE=1 reads it.
TEST_F(HostFixture, ImagesOutsideTheShowFolderAreNotRead) {
  testsupport::WriteFile(dir_ + "/outside.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffff0000)));
  std::filesystem::create_directories(dir_ + "/show");
  std::filesystem::create_directory_symlink(dir_, dir_ + "/show/up");
  std::filesystem::current_path(dir_ + "/show");
  // (An absolute name of the test's folder would not fit the layer's name buffer: the platform
  // tests cover absolute names.)
  const std::string names[] = {"..\\outside.png", "up\\outside.png", "/etc/hostname"};
  for (const char* allow : {"", "1"}) {
    setenv("DEMO_ALLOW_OUTSIDE", allow, 1);
    for (const std::string& name : names) {
      script::ForgetReported();
      testsupport::StderrCapture stderrCapture;
      ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000\n<IMAGE> " + name + " 0 0 100 100 0 0 0 0 0 0 0 0 500 0 NOFADE\n"));
      FrameAt(10);
      host_.reset();
      const std::string said = stderrCapture.Take();
      const bool refused = *allow == '\0';
      EXPECT_EQ(said.find("demo.ini:2: image file " + name + " is outside the show folder") != std::string::npos,
                refused)
          << name << ":\n" << said;
      // /etc/hostname is no image: refused or not, it draws nothing.
      const bool drawn = !refused && name != "/etc/hostname";
      EXPECT_TRUE(Near(Pixel(4, 4), drawn ? 0xffff0000 : 0xff000000)) << name << " allow=" << allow;
    }
  }
  unsetenv("DEMO_ALLOW_OUTSIDE");
}

}  // namespace

namespace {

// Layers meet in the frame's order: archive images, then the image track, then the frame overlay
// and last the debug text.
TEST_F(HostFixture, LayersAreDrawnBackToFront) {
  std::vector<uint32_t> border(64 * 48, 0x00000000);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (x < 4 || y < 4 || x >= 60 || y >= 44) border[y * 64 + x] = 0xffff0000;
  const std::vector<ziptool::Entry> entries = {
      {"kadr.png", fixtures::PngRgba(64, 48, border)},
      {"Yellow.png", fixtures::PngRgba(64, 48, fixtures::Solid(64, 48, 0xffffff00))},
  };
  ASSERT_TRUE(ziptool::WriteArchive("demo.bin", entries, os::ArchivePassword()));
  testsupport::WriteFile("green.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xff00ff00)));
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000\n"
                    "<IMAGE> green.png 20 20 100 100 0 0 0 0 0 0 0 0 500 0 NOFADE\n"
                    "<XIMAGE> yellow.png 0 0 100 100 0 0 0 0 0 0 0 0 500 0 NOFADE\n",
                    64, 48));
  FrameAt(10);
  EXPECT_TRUE(Near(Pixel(24, 24), 0xff00ff00));  // the image track over the archive image
  EXPECT_TRUE(Near(Pixel(40, 30), 0xffffff00));  // the archive image
  EXPECT_TRUE(Near(Pixel(1, 24), 0xffff0000));   // the frame overlay over both
  EXPECT_TRUE(Near(Pixel(24, 46), 0xffff0000));
}

TEST_F(HostFixture, WrongArchivePasswordLeavesTheShowWithoutArchiveImages) {
  const std::vector<ziptool::Entry> entries = {
      {"kadr.png", fixtures::PngRgba(8, 8, fixtures::Solid(8, 8, 0xffff0000))}};
  ASSERT_TRUE(ziptool::WriteArchive("demo.bin", entries, "not-the-password"));
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000 <LOADSCREEN> kadr.png", 64, 48));
  FrameAt(10);
  EXPECT_TRUE(Near(Pixel(4, 4), 0xff000000));
  EXPECT_TRUE(os::ShownBoxes().empty());  // failed archive loads are silent
}

}  // namespace
