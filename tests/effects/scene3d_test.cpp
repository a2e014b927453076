// Scene slots: the description file's options, and slots played by the host on the headless
// device (lifetime over time, deferred loading, fog and a colour background seen in pixels, the
// scene and an image layer drawn onto a scaled output).
#include <gtest/gtest.h>

#include "host/scene_track.h"
#include "effects/scene3d.h"
#include "engine/scene.h"
#include "platform/os/dialogs.h"
#include "platform/os/messages.h"
#include "script/diagnostics.h"
#include "script/load_policy.h"
#include "tests/engine/engine_fixture.h"
#include "tests/host/host_fixture.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"
#include "tools/content/scene_writer.h"

namespace {

class SceneBlockTest : public enginetest::EngineDeviceTest {
 protected:
  // Writes the description file and reads it into a new static slot.
  std::unique_ptr<CScene3d> Read(const std::string& text, bool dynamic = false) {
    testsupport::WriteText("scene.txt", text);
    auto slot = std::make_unique<CScene3d>(device_.get());
    slot->SetDynamic(dynamic);
    slot->ReadBlock(device_.get(), "scene.txt");
    return slot;
  }
};

TEST_F(SceneBlockTest, OptionsAreReadInAnyCaseAndOrder) {
  auto slot = Read(
      "<playrate> 0.5 loop <Lighting> on <FOG> off 100.0 900.0 -16777216\n"
      "<blur> off NO_LOOP <clearscreen> ON color 255 10 20 300 </scene> <LIGHTING> OFF");
  EXPECT_FLOAT_EQ(slot->FramePlan().playRate, 0.5f);
  EXPECT_FALSE(slot->FramePlan().loop);  // NO_LOOP after <BLUR> OFF is a keyword: OFF read no numbers
  EXPECT_TRUE(slot->Lighting());         // the word after </SCENE> is never read
  EXPECT_FALSE(slot->bGetFog());
  EXPECT_FLOAT_EQ(slot->fGetFogStart(), 100.0f);  // read although fog is off
  EXPECT_FLOAT_EQ(slot->fGetFogEnd(), 900.0f);
  EXPECT_EQ(slot->iGetFogColor(), -16777216);
  EXPECT_FALSE(slot->FramePlan().blur);
  EXPECT_TRUE(slot->ClearScreen());
  EXPECT_EQ(slot->ClearColor(), 0xFF0A142Cu);  // 300 keeps its low 8 bits: 44
  EXPECT_FALSE(slot->HasClearSprite());
  EXPECT_EQ(slot->EngineScene(), nullptr);  // no <SCENE>: nothing to draw
  EXPECT_EQ(slot->Render(device_.get(), 10), 0);
}

TEST_F(SceneBlockTest, TrailsImagesAndOverlay) {
  auto slot = Read("LOOP <BLUR> ON 4 3 <FOG> ON 1 2 3 <CLEARSCREEN> ON picture back.png "
                   "<ONSCREEN> ON over.png </SCENE>");
  EXPECT_TRUE(slot->FramePlan().blur);
  EXPECT_EQ(slot->FramePlan().blurCount, 4);
  EXPECT_EQ(slot->FramePlan().blurStep, 3);
  EXPECT_TRUE(slot->bGetFog());
  EXPECT_TRUE(slot->HasClearSprite());
  EXPECT_STREQ(slot->ClearImage(), "back.png");
  EXPECT_TRUE(slot->HasOverlay());

  // Any word other than COLOR before the image name behaves the same; OFF removes the overlay.
  auto other = Read("<CLEARSCREEN> ON anything back.png <ONSCREEN> OFF </SCENE>");
  EXPECT_TRUE(other->HasClearSprite());
  EXPECT_STREQ(other->ClearImage(), "back.png");
  EXPECT_FALSE(other->HasOverlay());
}

TEST_F(SceneBlockTest, NegativeRatesAndStepsAreHeldAtZero) {
  auto slot = Read("<PLAYRATE> -2.5 <BLUR> ON 3 -7 </SCENE>");
  EXPECT_FLOAT_EQ(slot->FramePlan().playRate, 0.0f);
  EXPECT_EQ(slot->FramePlan().blurStep, 0);
  EXPECT_EQ(slot->FramePlan().blurCount, 3);
}

TEST_F(SceneBlockTest, MissingFileAndMissingEndWord) {
  os::SetHeadlessMessages(true);
  // To a viewer a missing description ends the show with a box; to the author at work it is a
  // line naming the file, and the show goes on. Either way the slot draws nothing.
  for (bool authoring : {false, true}) {
    os::ClearShownBoxes();
    os::ResetMessages();
    script::ForgetReported();
    script::SetLoadPolicy({0, false, authoring});
    CScene3d slot(device_.get());
    slot.ReadBlock(device_.get(), "nothere.txt");
    EXPECT_EQ(slot.EngineScene(), nullptr);
    EXPECT_EQ(os::QuitPending(), !authoring);
    ASSERT_EQ(os::ShownBoxes().size(), authoring ? 0u : 1u);
    if (!authoring) {
      EXPECT_EQ(os::ShownBoxes()[0].text, "ERROR! Brak pliku 3d!");
    }
    ASSERT_EQ(script::Reported().size(), 1u);
    EXPECT_NE(script::Reported()[0].find("nothere.txt: scene description file cannot be found (tried " +
                                         script::PathTried("nothere.txt") + ")"),
              std::string::npos)
        << script::Reported()[0];
  }
  script::SetLoadPolicy({});
  os::ResetMessages();

  auto unended = Read("<PLAYRATE> 2 <LIGHTING> ON");  // the file ends without </SCENE>
  EXPECT_TRUE(unended->Lighting());
  EXPECT_FLOAT_EQ(unended->FramePlan().playRate, 2.0f);
}

void WriteQuadScene() { ASSERT_TRUE(enginetest::WriteQuadScene()); }

TEST_F(SceneBlockTest, FadeVariantDrawsTheSceneUnderItsOpeningAndClosingFades) {
  WriteQuadScene();
  testsupport::WriteFile("data/black.jpg", fixtures::PngRgba(64, 64, fixtures::Solid(64, 64, 0xff000000)));
  testsupport::WriteFile("data/white.jpg", fixtures::PngRgba(64, 64, fixtures::Solid(64, 64, 0xffffffff)));
  CScene3d slot(device_.get());
  slot.LoadFadeBlackWhite(device_.get(), "data/quad.trv");
  ASSERT_NE(slot.EngineScene(), nullptr);
  ASSERT_EQ(device_->BeginScene(), D3D_OK);
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);  // as the host leaves it; the variants set none
  // At time 100 with the closing fade from 50: blue clear, the red quad, black at alpha 155, then
  // white at alpha 50.
  slot.RenderFadeBlackWhite(device_.get(), 100, 50);
  const auto frame = EndFrame();
  EXPECT_TRUE(d3dtest::Near(At(frame, 32, 32), 0xFF823232u, 5));
  EXPECT_TRUE(d3dtest::Near(At(frame, 2, 2), 0xFF323282u, 5));
}

// A show with scene slots: a red textured quad of 8 x 8 units, 10 units in front of the camera.
class SceneSlotHostTest : public HostFixture {
 protected:
  void WriteScene() { WriteQuadScene(); }
};

TEST_F(SceneSlotHostTest, SlotsAreDrawnInsideTheirWindowAndDeletedAfter) {
  WriteScene();
  testsupport::WriteText("plain.txt", "<SCENE> data\\quad.trv LOOP <FOG> OFF 0 0 0 <BLUR> OFF "
                                      "<CLEARSCREEN> ON COLOR 255 0 0 255 </SCENE>");
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000\n"
                    "<3D_SCENE> static plain.txt 100 200\n"
                    "<3D_SCENE> DYNAMIC plain.txt 300 400\n"
                    "<3D_SCENE> SOMETIMES plain.txt 300 400\n",
                    64, 64));
  ASSERT_EQ(host_->show->Find<SceneTrack>()->SceneCount, 2);  // the third mode word creates nothing
  EXPECT_STREQ(host_->show->Find<SceneTrack>()->SceneSlotTable[0].name, "plain.txt");
  ASSERT_NE(host_->show->Find<SceneTrack>()->SceneSlotTable[0].scene->EngineScene(), nullptr);
  EXPECT_EQ(host_->show->Find<SceneTrack>()->SceneSlotTable[1].scene->EngineScene(), nullptr);  // DYNAMIC: loaded in its window

  FrameAt(99);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF000000));
  FrameAt(150);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFFFF0000));  // the quad
  EXPECT_TRUE(Near(Pixel(2, 2), 0xFF0000FF));    // the slot's background colour
  FrameAt(200);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF000000));  // not drawn at the end time
  EXPECT_NE(host_->show->Find<SceneTrack>()->SceneSlotTable[0].scene, nullptr);
  FrameAt(201);
  EXPECT_EQ(host_->show->Find<SceneTrack>()->SceneSlotTable[0].scene, nullptr);  // deleted after it

  FrameAt(300);
  ASSERT_NE(host_->show->Find<SceneTrack>()->SceneSlotTable[1].scene->EngineScene(), nullptr);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFFFF0000));
}

TEST_F(SceneSlotHostTest, AScaledOutputShowsTheSceneAndTheImageLayersScaledInPlace) {
  // The 3D quad on a blue background and a green 2D layer (an image at (4, 40), 12 x 8) over it.
  WriteScene();
  testsupport::WriteText("plain.txt", "<SCENE> data\\quad.trv LOOP <FOG> OFF 0 0 0 <BLUR> OFF "
                                      "<CLEARSCREEN> ON COLOR 255 0 0 255 </SCENE>");
  testsupport::WriteFile("green.png", fixtures::PngRgba(12, 8, fixtures::Solid(12, 8, 0xff00ff00)));
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000 <3D_SCENE> STATIC plain.txt 0 500\n"
                    "<IMAGE> green.png 4 40 100 100 0 0 0 0 0 0 0 0 500 0 NOFADE\n",
                    64, 64));
  FrameAt(100);
  const std::vector<uint32_t> small = pixels_;
  ASSERT_TRUE(Near(Pixel(32, 32), 0xFFFF0000));
  ASSERT_TRUE(Near(Pixel(8, 44), 0xFF00FF00));

  // Onto 160 x 128: scale 2, the picture 16 pixels from the left. Every pixel inside a uniform
  // 3 x 3 area of the unscaled frame covers the same colour over its 2 x 2 output pixels.
  ASSERT_EQ(host_->Device()->SetOutputSize(160, 128, 1), D3D_OK);
  clock_.SetDemoTime(100);
  host_->RenderFrame();
  std::vector<uint32_t> big(160 * 128);
  ASSERT_TRUE(host_->Device()->ReadPresentedFrame(big.data(), 160, 128));
  int compared = 0;
  for (int y = 1; y < 63; ++y)
    for (int x = 1; x < 63; ++x) {
      const uint32_t c = small[y * 64 + x];
      bool uniform = true;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) uniform = uniform && Near(small[(y + dy) * 64 + x + dx], c, 2);
      if (!uniform) continue;
      ++compared;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
          ASSERT_TRUE(Near(big[(2 * y + dy) * 160 + 16 + 2 * x + dx], c, 3)) << x << "," << y;
    }
  EXPECT_GT(compared, 2500);
  EXPECT_TRUE(Near(big[64 * 160 + 8], 0xFF000000, 0));    // the bars stay black
  EXPECT_TRUE(Near(big[64 * 160 + 152], 0xFF000000, 0));
  EXPECT_TRUE(Near(big[88 * 160 + 16 + 16], 0xFF00FF00));  // the layer at 2 * (8, 44)
  EXPECT_TRUE(Near(big[64 * 160 + 80], 0xFFFF0000));       // the quad at 2 * (32, 32)
}

TEST_F(SceneSlotHostTest, FogOverAColourBackground) {
  WriteScene();
  // Fog from 0 to 20 units in green: the quad at depth 10 is half fogged.
  testsupport::WriteText("fog.txt", "<SCENE> data/quad.trv NO_LOOP <FOG> ON 0.0 20.0 -16711936 "
                                    "<BLUR> OFF <CLEARSCREEN> ON COLOR 255 0 0 255 </SCENE>");
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 1000 <3D_SCENE> STATIC fog.txt 0 500", 64, 64));
  FrameAt(10);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFF808000, 4));
  EXPECT_TRUE(Near(Pixel(2, 2), 0xFF0000FF));
}

TEST_F(SceneSlotHostTest, MissingDescriptionFileIsSaidOfflineAndTooManyEntriesAreDropped) {
  WriteScene();
  testsupport::WriteText("plain.txt", "<SCENE> data/quad.trv LOOP </SCENE>");
  std::string script = "<DEMO> SHOW <END> 1000 <3D_SCENE> STATIC nothere.txt 0 100\n";
  for (int i = 0; i < 52; ++i) script += "<3D_SCENE> DYNAMIC plain.txt 0 100\n";
  testsupport::StderrCapture stderrCapture;
  ASSERT_TRUE(Start(script, 64, 64));
  const std::string err = stderrCapture.Take();
  EXPECT_TRUE(testsupport::SaidOnce(err, "more than 50 <3D_SCENE> entries"));
  // Played offline, a show in show mode too goes on past a missing description: the line names
  // the file at its script line; no box, no quit.
  EXPECT_TRUE(testsupport::SaidOnce(err, "demo.ini:1: scene description file nothere.txt cannot be found (tried " +
                                             script::PathTried("nothere.txt") + ")"));
  EXPECT_FALSE(os::QuitPending());
  EXPECT_TRUE(os::ShownBoxes().empty());
  EXPECT_NE(host_->show->Find<SceneTrack>()->SceneSlotTable[0].scene, nullptr);  // the slot stays and draws nothing
  FrameAt(50);
  EXPECT_TRUE(Near(Pixel(32, 32), 0xFFFF0000));  // the slots that did load draw their quad
}

}  // namespace
