// The capture loop on a whole headless show: a frame rendered alone (a still, or the first frame
// of a capture that starts late) equals the same frame of a run, although elements leave device
// states that the next frame finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"
#include "tests/host/host_fixture.h"
#include "tools/capture/frame_loop.h"
#include "tools/content/image_files.h"
#include "tools/content/x_writer.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr int kSize = 64;

// A red textured quad filling the middle of the picture (a scene slot on a blue background) and,
// from DemoTime 100, the vertex-shader effect: a bar placed by its shader along the bottom edge,
// with an opaque green texture on stage 1. The effect leaves stage 1 blending in its texture, so
// the scene drawn at the start of the next frame turns green where it was red.
class StillTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(enginetest::WriteQuadScene());
    testsupport::WriteText("plain.txt", "<SCENE> data\\quad.trv LOOP <FOG> OFF 0 0 0 <BLUR> OFF "
                                        "<CLEARSCREEN> ON COLOR 255 0 0 255 </SCENE>");
    // The bar lies behind the scene's camera, so the mesh's own fixed-function draw stays out of
    // the picture; its shader scales it by a half and moves it to the bottom rows.
    xfile::Mesh bar;
    for (auto [x, y] : {std::pair{-2.0f, 0.6f}, {2.0f, 0.6f}, {2.0f, -0.6f}, {-2.0f, -0.6f}}) {
      bar.positions.push_back({x, y, -100.0f});
      bar.uvs.push_back({(x + 2.0f) / 4.0f, (0.6f - y) / 1.2f});
    }
    bar.faces.push_back({0, 1, 2, 3});
    ASSERT_TRUE(xfile::WriteTextFile("bar.x", bar));
    testsupport::WriteFile("blue.png", fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, kBlue)));
    testsupport::WriteFile("green.png", fixtures::PngRgba(16, 16, fixtures::Solid(16, 16, kGreen)));
    testsupport::WriteText("bottom.vsh",
                           "vs.1.1\n"
                           "mul r0, v0, c9.y\n"
                           "add r0.y, r0.y, -c9.z\n"
                           "mov r0.z, c9.y\n"
                           "mov r0.w, c9.z\n"
                           "mov oPos, r0\n"
                           "mov oT0, v7\n"
                           "mov oT1, v8\n");
  }

  // Starts the show and captures the frames at times; returns the last one's pixels.
  std::vector<uint32_t> Capture(const std::vector<int32_t>& times, bool stills) {
    host_.reset();
    EXPECT_TRUE(Start("<DEMO> SHOW <END> 1000\n"
                      "<3D_SCENE> STATIC plain.txt 0 1000\n"
                      "<V_SHADER> unused.png bar.x green.png blue.png bottom.vsh 100 1000 50  0 0 -5  0 0 0\n",
                      kSize, kSize));
    std::vector<uint32_t> last;
    capture::FrameQueue queue(kSize * kSize, 2, [&](const uint32_t* frame, int64_t) {
      last.assign(frame, frame + kSize * kSize);
      return true;
    });
    capture::Progress silent(0, nullptr, false);
    const capture::WarmUp warmUp = stills ? capture::WarmUp::kEveryFrame : capture::WarmUp::kFirstFrame;
    EXPECT_TRUE(capture::RenderFrames(*host_, clock_, times, kSize, kSize, queue, silent, nullptr, nullptr, warmUp));
    EXPECT_TRUE(queue.Close());
    return last;
  }

  static uint32_t At(const std::vector<uint32_t>& frame, int x, int y) { return frame[y * kSize + x]; }
  // Pixels that differ between two frames of the same size.
  static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return a.size() == b.size() ? count : -1;
  }
};

TEST_F(StillTest, AFrameAloneEqualsTheSameFrameOfARun) {
  const std::vector<uint32_t> run = Capture({0, 100, 104, 108}, false);
  ASSERT_EQ(run.size(), size_t{kSize * kSize});
  // The run's frame at 108 follows a frame that drew the effect: the scene is green, the
  // background blue, the bar (blue stage 0 blended with opaque green) green.
  EXPECT_TRUE(Near(At(run, 32, 32), kGreen));
  EXPECT_TRUE(Near(At(run, 2, 2), kBlue));
  EXPECT_TRUE(Near(At(run, 32, 60), kGreen));

  struct Case {
    const char* name;
    std::vector<int32_t> times;
    bool stills;
  } cases[] = {
      {"a still", {108}, true},
      {"a still after another", {20, 108}, true},
      {"a capture that starts late", {108}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Differing(Capture(c.times, c.stills), run), 0);
  }
  // Where the frame before drew no effect, the scene keeps its own colour, alone as in a run.
  EXPECT_TRUE(Near(At(Capture({100}, true), 32, 32), kRed));
}

}  // namespace
