// The vertex-shader effect on the headless host: a textured bar turned by the world matrix the
// effect builds from its origin and velocity, the camera position it hands the shader, depth alone
// cleared before the draw, a draw through the shader plus the mesh's own draw per material, files
// that are missing or do not assemble; and the player's entries initialised, drawn and deleted on
// time with the resources of the effect initialised last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/image_track.h"
#include "effects/vshader.h"
#include "platform/d3dx/math.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/vtable_slot.h"
#include "tests/host/host_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"
#include "tools/content/x_writer.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000, kGreen = 0xFF00FF00;
constexpr float kPi = 3.14159265f;

// The plain transform the effect's constants are made for.
constexpr const char* kTransform =
    "vs.1.1\n"
    "m4x4 r0, v0, c0      ; world\n"
    "m4x4 oPos, r0, c4    ; view x projection\n"
    "mov oT0, v7\n";

// Places the mesh by the camera position alone: an eighth of its size, moved by (c8.z, c8.y) / 4
// in clip space, so the picture shows where c8 says the camera is.
constexpr const char* kCameraProbe =
    "vs.1.1\n"
    "mul r0.x, c9.y, c9.y        ; 0.25\n"
    "mul r0.y, r0.x, c9.y        ; 0.125\n"
    "mul r1, v0, r0.y\n"
    "mad r1.x, c8.z, r0.x, r1.x\n"
    "mad r1.y, c8.y, r0.x, r1.y\n"
    "mov r1.z, c9.y\n"
    "mov r1.w, c9.z\n"
    "mov oPos, r1\n"
    "mov oT0, v7\n";

// A flat bar x -2..2, y -0.6..0.6 at z 0, facing -z, as one quad per material (each a third of the
// length) or one quad when materials is 0; u runs along x, v down y.
xfile::Mesh Bar(int materials) {
  xfile::Mesh mesh;
  const int pieces = materials > 0 ? materials : 1;
  for (int i = 0; i < pieces; ++i) {
    const float x0 = -2.0f + 4.0f * i / pieces, x1 = -2.0f + 4.0f * (i + 1) / pieces;
    const auto first = static_cast<uint32_t>(mesh.positions.size());
    for (auto [x, y] : {std::pair{x0, 0.6f}, {x1, 0.6f}, {x1, -0.6f}, {x0, -0.6f}}) {
      mesh.positions.push_back({x, y, 0.0f});
      mesh.uvs.push_back({(x + 2.0f) / 4.0f, (0.6f - y) / 1.2f});
    }
    mesh.faces.push_back({first, first + 1, first + 2, first + 3});
    if (materials > 0) {
      mesh.materials.push_back({});
      mesh.faceMaterials.push_back(static_cast<uint32_t>(i));
    }
  }
  return mesh;
}

// The effect's and the player's virtual operations keep their published slot order (after the
// destructor in slot 0).
TEST(VShaderSlots, EffectAndPlayerKeepTheirSlotOrder) {
  const long effect[] = {VirtualSlot(&CVShader::SetActive), VirtualSlot(&CVShader::IsActive),
                         VirtualSlot(&CVShader::Init), VirtualSlot(&CVShader::Release), VirtualSlot(&CVShader::Render)};
  ExpectSlotOrder(effect, "CVShader");
  const long player[] = {VirtualSlot(&CVShaderPlayer::Init), VirtualSlot(&CVShaderPlayer::Render)};
  ExpectSlotOrder(player, "CVShaderPlayer");
}

class VShaderTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(xfile::WriteTextFile("bar.x", Bar(0)));
    ASSERT_TRUE(xfile::WriteTextFile("bar3.x", Bar(3)));
    // Stage 0: the upper half red, the lower half blue. Stage 1: fully transparent, so its
    // blend by the texture's alpha passes stage 0 through.
    std::vector<uint32_t> split(16 * 16);
    for (int i = 0; i < 16 * 16; ++i) split[i] = i / 16 < 8 ? kRed : kBlue;
    testsupport::WriteFile("split.png", fixtures::PngRgba(16, 16, split));
    testsupport::WriteFile("red.png", fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, kRed)));
    testsupport::WriteFile("blue.png", fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, kBlue)));
    testsupport::WriteFile("clear.png", fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, 0x00000000)));
    testsupport::WriteText("transform.vsh", kTransform);
    testsupport::WriteText("camera.vsh", kCameraProbe);
    testsupport::WriteText("broken.vsh", "vs.1.1\nm4x4 oPos, v0, c0\nfly r0, v0\n");
  }

  IDirect3DDevice8* Device() { return host_->Device(); }

  // Draws the effect at demoTime - startTime over a frame cleared to the colour and depth given,
  // with the fixed-function world matrix far behind the host's camera, so the mesh's own draw
  // that follows the shader's stays out of the picture.
  void DrawEffect(CVShader& effect, int32_t startTime, int32_t demoTime, D3DCOLOR clear = kBlack,
                  float clearDepth = 1.0f) {
    D3DXMATRIX away;
    D3DXMatrixTranslation(&away, 0.0f, 0.0f, -100.0f);
    Device()->SetTransform(D3DTS_WORLD, &away);
    Device()->BeginScene();
    Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, clearDepth, 0);
    EXPECT_EQ(effect.Render(Device(), startTime, demoTime), 0);
    Device()->EndScene();
    Device()->Present(nullptr, nullptr, nullptr, nullptr);
    pixels_.assign(64 * 64, 0);
    ASSERT_TRUE(Device()->ReadPresentedFrame(pixels_.data(), 64, 64));
  }

  // The script of one <V_SHADER> entry with the bar, its textures and a shader.
  static std::string Entry(const char* texture0, const char* shader, int32_t start, int32_t end, int32_t init,
                           const char* rotations = "0 0 -5") {
    return std::string("<V_SHADER> unused.png bar.x clear.png ") + texture0 + " " + shader + " " +
           std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(init) + "  " + rotations +
           "  0 0 0\n";
  }
};

// The bar seen from (0, 1, -5) covers screen rows 23..40 of 64, red above row 32 and blue below,
// and nearly the whole width. Turned a half turn about X it shows blue above; turned a quarter
// turn about Z it stands upright over columns 23..41 with the red half on the left. Both at once
// (X first, then Z) put the red half on the right.
TEST_F(VShaderTest, TheMeshTurnsAboutXThenZWithTheTimeSinceItsStart) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000", 64, 64));
  struct Probe {
    int x, y;
    uint32_t colour;
  };
  struct Case {
    const char* name;
    float a0, b0, va, vb;
    int32_t start, time;
    std::vector<Probe> probes;
  } cases[] = {
      {"at rest", 0, 0, 0, 0, 0, 0, {{32, 27, kRed}, {50, 27, kRed}, {32, 37, kBlue}, {32, 12, kBlack}, {32, 52, kBlack}}},
      {"half turn about X", kPi, 0, 0, 0, 0, 0, {{32, 27, kBlue}, {32, 37, kRed}, {32, 12, kBlack}}},
      {"quarter turn about Z", 0, kPi / 2, 0, 0, 0, 0, {{27, 32, kRed}, {37, 32, kBlue}, {27, 12, kRed}, {50, 32, kBlack}}},
      {"X then Z", kPi, kPi / 2, 0, 0, 0, 0, {{37, 32, kRed}, {27, 32, kBlue}, {50, 32, kBlack}}},
      // Speed 10: a hundredth of a radian per hundredth of a second, from the entry's start.
      {"X at speed 10", 0, 0, 10, 0, 1000, 1314, {{32, 27, kBlue}, {32, 37, kRed}}},
      {"Z at speed 10", 0, 0, 0, 10, 1000, 1157, {{27, 32, kRed}, {37, 32, kBlue}, {50, 32, kBlack}}},
      {"Z speed before the start", 0, kPi, 0, 10, 1000, 843, {{27, 32, kRed}, {37, 32, kBlue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVShader effect;
    effect.SetOrigin(c.a0, c.b0, -5.0f);
    effect.SetVelocity(c.va, c.vb, 0.0f);
    effect.Init(Device(), "unused.png", "bar.x", "clear.png", "split.png", "transform.vsh");
    EXPECT_TRUE(effect.IsActive());
    DrawEffect(effect, c.start, c.time);
    for (const Probe& p : c.probes)
      EXPECT_TRUE(Near(Pixel(p.x, p.y), p.colour, 8)) << p.x << "," << p.y << ": " << std::hex << Pixel(p.x, p.y);
  }
}

// The shader receives the camera at (0, 1, z), with z moving by a tenth of a unit per hundredth of
// a second: the probe shader moves an eighth-size bar by (z, 1) / 4 in clip space, so the bar's
// middle is at column 32 + 4 z and row 24; it is 16 columns wide and 5 rows high.
TEST_F(VShaderTest, TheCameraSitsAtHeightOneAndMovesAlongZ) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000", 64, 64));
  struct Case {
    float z0, speed;
    int32_t time;
    int centreX;
  } cases[] = {{0, 0, 0, 32}, {-2, 0, 0, 16}, {2, 0, 0, 48}, {-2, 1, 20, 32}, {-2, 1, 10, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z0 << " speed " << c.speed << " at " << c.time);
    CVShader effect;
    effect.SetOrigin(0, 0, c.z0);
    effect.SetVelocity(0, 0, c.speed);
    effect.Init(Device(), "unused.png", "bar.x", "clear.png", "red.png", "camera.vsh");
    DrawEffect(effect, 0, c.time);
    EXPECT_TRUE(Near(Pixel(c.centreX, 24), kRed, 8)) << std::hex << Pixel(c.centreX, 24);
    EXPECT_TRUE(Near(Pixel(c.centreX, 32), kBlack));
    EXPECT_TRUE(Near(Pixel(c.centreX - 12, 24), kBlack));
    EXPECT_TRUE(Near(Pixel(c.centreX + 12, 24), kBlack));
  }
}

// The frame holds a green picture whose depth is 0, nearer than anything: the effect clears
// depth alone, so the bar lies over the green and the green stays around it.
TEST_F(VShaderTest, OnlyDepthIsClearedBeforeTheDraw) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000", 64, 64));
  CVShader effect;
  effect.SetOrigin(0, 0, -5);
  effect.Init(Device(), "unused.png", "bar.x", "clear.png", "split.png", "transform.vsh");
  DrawEffect(effect, 0, 0, kGreen, 0.0f);
  EXPECT_TRUE(Near(Pixel(32, 27), kRed, 8));
  EXPECT_TRUE(Near(Pixel(32, 37), kBlue, 8));
  EXPECT_TRUE(Near(Pixel(32, 12), kGreen));
  EXPECT_TRUE(Near(Pixel(32, 52), kGreen));
}

// Per material the whole mesh goes through the shader, then that material's faces through the
// mesh's own draw: with three materials of one quad each, 3 + 3 draws of 3 x 6 + 3 x 2 triangles.
TEST_F(VShaderTest, EachMaterialDrawsTheWholeMeshThroughTheShaderAndItsSubsetOnce) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000", 64, 64));
  struct Case {
    const char* mesh;
    uint64_t draws, primitives;
  } cases[] = {{"bar3.x", 6, 24}, {"bar.x", 2, 4}};  // no material list: one material
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mesh);
    CVShader effect;
    effect.SetOrigin(0, 0, -5);
    effect.Init(Device(), "unused.png", c.mesh, "clear.png", "split.png", "transform.vsh");
    const DeviceCounters before = Device()->Counters();
    DrawEffect(effect, 0, 0);
    EXPECT_EQ(Device()->Counters().drawCalls - before.drawCalls, c.draws);
    EXPECT_EQ(Device()->Counters().primitives - before.primitives, c.primitives);
    EXPECT_TRUE(Near(Pixel(32, 27), kRed, 8));
  }
}

// A missing mesh or shader file, or a shader that does not assemble, leaves the effect undrawn
// (and the shared resources empty until the next Init); a missing texture only leaves its stage
// without one. Release drops the mesh.
TEST_F(VShaderTest, MissingFilesLeaveTheEffectUndrawn) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000", 64, 64));
  struct Case {
    const char *mesh, *texture0, *shader;
    bool drawn;
  } cases[] = {{"nothere.x", "split.png", "transform.vsh", false},
               {"bar.x", "split.png", "nothere.vsh", false},
               {"bar.x", "split.png", "broken.vsh", false},
               {"bar.x", "nothere.png", "transform.vsh", true},
               {"bar.x", "split.png", "transform.vsh", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mesh << " " << c.texture0 << " " << c.shader);
    CVShader effect;
    effect.SetOrigin(0, 0, -5);
    testsupport::StderrCapture stderrCapture;
    effect.Init(Device(), "unused.png", c.mesh, "clear.png", c.texture0, c.shader);
    stderrCapture.Take();
    const uint64_t before = Device()->Counters().drawCalls;
    DrawEffect(effect, 0, 0, kGreen);
    EXPECT_EQ(Device()->Counters().drawCalls > before, c.drawn);
    EXPECT_EQ(!Near(Pixel(32, 27), kGreen), c.drawn) << std::hex << Pixel(32, 27);
  }
  CVShader effect;
  effect.SetOrigin(0, 0, -5);
  effect.Init(Device(), "unused.png", "bar.x", "clear.png", "split.png", "transform.vsh");
  effect.Release();
  const uint64_t before = Device()->Counters().drawCalls;
  DrawEffect(effect, 0, 0, kGreen);
  EXPECT_EQ(Device()->Counters().drawCalls, before);
  EXPECT_TRUE(Near(Pixel(32, 27), kGreen));
}

// The player on the host. Probes at (50, 30): only the shader's bar reaches there (the mesh's own
// draw under the host's start-up transforms stays in the middle).
TEST_F(VShaderTest, EntriesAreInitialisedDrawnAndDeletedOnTime) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000\n" + Entry("red.png", "transform.vsh", 100, 200, 50) +
                        Entry("red.png", "transform.vsh", 300, 400, 300) +
                        "<v_shader> unused.png bar.x clear.png red.png transform.vsh 0 1000 0 0 0 -5 0 0 0\n",
                    64, 64));
  CVShaderPlayer& player = *host_->show->Find<CVShaderPlayer>();
  ASSERT_EQ(player.Count(), 2);  // the lower-case keyword is not an entry
  EXPECT_STREQ(player.MeshFile(0), "bar.x");
  EXPECT_STREQ(player.ShaderFile(1), "transform.vsh");

  struct Step {
    int32_t time;
    bool firstActive, drawn, firstExists;
  } steps[] = {
      {0, false, false, true},   {49, false, false, true}, {50, true, false, true},  // loaded ahead
      {99, true, false, true},   {100, true, true, true},  {199, true, true, true},
      {200, true, false, true},  // at its end: neither drawn nor deleted
      {201, true, false, false},  {150, true, false, false},  // deleted for good
      {300, true, true, false},   {400, true, false, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "time " << s.time);
    FrameAt(s.time);
    EXPECT_EQ(player.Effect(0) != nullptr, s.firstExists);
    if (player.Effect(0)) {
      EXPECT_EQ(player.Effect(0)->IsActive(), s.firstActive);
    }
    EXPECT_EQ(Near(Pixel(50, 30), kRed, 8), s.drawn) << std::hex << Pixel(50, 30);
  }
}

// An entry whose init time comes after its start is drawn from its start with the resources of
// the effect initialised last (here a red bar from an entry already deleted), then with its own
// (blue) once its init time has come. Before any Init there is nothing to draw.
TEST_F(VShaderTest, AnEntryDrawsWithTheResourcesOfTheLastInit) {
  ASSERT_TRUE(Start("<DEMO> SHOW <END> 100000\n" + Entry("blue.png", "transform.vsh", 0, 1000, 300) +
                        Entry("red.png", "transform.vsh", 100, 150, 100),
                    64, 64));
  struct Step {
    int32_t time;
    uint32_t probe;
  } steps[] = {{10, kBlack}, {120, kRed}, {200, kRed}, {300, kBlue}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "time " << s.time);
    FrameAt(s.time);
    EXPECT_TRUE(Near(Pixel(50, 30), s.probe, 8)) << std::hex << Pixel(50, 30);
  }
  EXPECT_EQ(host_->show->Find<CVShaderPlayer>()->Effect(1), nullptr);
}

TEST_F(VShaderTest, TheTableHoldsAHundredAndTwentyEightEntriesAndTheRestAreDropped) {
  std::string script = "<DEMO> SHOW <END> 100000\n";
  for (int i = 0; i < 130; ++i) script += Entry("red.png", "transform.vsh", 0, 10, 5);
  script += "<IMAGE> red.png 0 0 100 100 0 0 0 0 0 0 0 0 100 0 NOFADE\n";
  testsupport::StderrCapture stderrCapture;
  ASSERT_TRUE(Start(script, 64, 64));
  const std::string err = stderrCapture.Take();
  EXPECT_TRUE(testsupport::SaidOnce(err, "more than 128 <V_SHADER> entries"));
  EXPECT_EQ(host_->show->Find<CVShaderPlayer>()->Count(), 128);
  // The dropped entries' items were read, not taken for tags.
  EXPECT_EQ(host_->show->Find<ImageTrack>()->ImageCount, 1);
}

TEST_F(VShaderTest, AMissingScriptIsReportedAndReadsNothing) {
  CVShaderPlayer player;
  EXPECT_EQ(player.Init("nothere.ini"), 0);
  ASSERT_EQ(os::ShownBoxes().size(), 1u);
  EXPECT_EQ(os::ShownBoxes()[0].text, "ERROR! Brak pliku ze skryptami przy parsowaniu VShaderPlayer !");
  EXPECT_EQ(os::ShownBoxes()[0].caption, "ERROR");
  EXPECT_TRUE(os::QuitPending());
  EXPECT_EQ(player.Count(), 0);
}

}  // namespace
