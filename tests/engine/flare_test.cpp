// Lens flares on the headless device: the sprites a track places from each frame's list (images
// in turn, each turned 0.1 per draw, the last list held past the end), and a flare image drawn
// centred on its point.
#include <gtest/gtest.h>

#include <vector>

#include "engine/flares.h"
#include "sprites/sprite.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

using FlareTest = enginetest::EngineDeviceTest;

TEST_F(FlareTest, FlaresPlaceTheirSpritesFromTheFramesList) {
  std::vector<ZQX_FlareFrameDesc> frames(3);
  frames[0].flares = {{400, 300, 100.0f, 0}, {400, 300, 50.0f, 0}, {0, 0, 50, 0}, {0, 0, 50, 0}, {7, 9, 50, 0}};
  frames[2].flares = {{10, 20, 25.0f, 0}};
  CFlareTrack track(frames, device_.get());
  EXPECT_EQ(track.frameCount, 3u);
  track.Render(0);
  // Size 100 at (400, 300): scale 2, placed at (145, 45) (c = k = 255).
  // Five flares draw images 1, 2, 3, 4, 1: image 1 turned twice, last at (7 − 127, 9 − 127).
  CSprite& one = *track.flares[0]->sprite;
  EXPECT_FLOAT_EQ(one.fGetPositionX(), 7.0f - 127.0f);
  EXPECT_FLOAT_EQ(one.fGetPositionY(), 9.0f - 127.0f);
  EXPECT_FLOAT_EQ(one.fGetScaleX(), 1.0f);
  EXPECT_NEAR(one.fGetRotation(), 0.2f, 1e-6f);
  CSprite& two = *track.flares[1]->sprite;  // size 50 at (400, 300): scale 1 from (273, 173)
  EXPECT_FLOAT_EQ(two.fGetPositionX(), 273.0f);
  EXPECT_FLOAT_EQ(two.fGetPositionY(), 173.0f);
  EXPECT_NEAR(two.fGetRotation(), 0.1f, 1e-6f);
  CFlare probe("data\\none.png", device_.get());
  probe.Draw(400, 300, 100.0f);
  EXPECT_FLOAT_EQ(probe.sprite->fGetPositionX(), 145.0f);
  EXPECT_FLOAT_EQ(probe.sprite->fGetPositionY(), 45.0f);
  EXPECT_FLOAT_EQ(probe.sprite->fGetScaleY(), 2.0f);

  // Frames past the end (and negative frames) show the last list; an empty list draws nothing.
  track.Render(1000);
  EXPECT_FLOAT_EQ(one.fGetPositionX(), 10.0f - 63.0f);  // size 25: c = 63.75, k = 63
  EXPECT_NEAR(one.fGetRotation(), 0.3f, 1e-6f);
  track.Render(1);
  EXPECT_NEAR(one.fGetRotation(), 0.3f, 1e-6f);
  // A track without frames has no list to fall back on: nothing is drawn.
  CFlareTrack empty({}, device_.get());
  empty.Render(0);
  empty.Render(5);
  EXPECT_FLOAT_EQ(empty.flares[0]->sprite->fGetRotation(), 0.0f);
}

TEST_F(FlareTest, FlareImagesAreDrawnCentredOnTheirPoint) {
  // A 255 × 255 image of one colour at natural size covers 255 pixels around its point.
  testsupport::WriteFile("data/flara1.png", enginetest::Bmp24(255, 255, [](int, int) { return 0x00FF00u; }));
  std::vector<ZQX_FlareFrameDesc> frames(1);
  frames[0].flares = {{32, 32, 10.0f, 0}};  // scale 0.2: 51 pixels wide from (32 − 25, 32 − 25)
  CFlareTrack track(frames, device_.get());
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  track.Render(0);
  device_->EndScene();
  const auto frame = Frame();
  EXPECT_TRUE(d3dtest::Near(At(frame, 32, 32), 0xFF00FF00u));
  EXPECT_TRUE(d3dtest::Near(At(frame, 2, 2), 0xFF000000u));
}

}  // namespace
