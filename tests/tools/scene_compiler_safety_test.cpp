// demo-scene against hostile models: work in the bounded child ends in each way told apart; a
// stack-deep glTF and a truncated PLY end with one line and exit status 1; files named outside
// the model's folder (by "..", an absolute path or a link) are refused and never reach the
// output unless --allow-outside; a FIFO is not waited on; a link planted at a temporary name is
// never written through.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/support/test_support.h"
#include "tools/content/image_files.h"
#include "tools/scene_compiler/import_sandbox.h"
#include "apps/scene/command_line.h"
#include "tools/scene_compiler/scene_compiler.h"

namespace {

namespace fs = std::filesystem;
using End = scenec::ChildResult::End;

using testsupport::kAddressSanitizer;

// Runs each test in a fresh folder of its own, with no bound on the import's real time, which a
// busy machine stretches.
class SceneCompilerSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = fs::current_path();
    fs::current_path(testsupport::FreshDir());
    setenv("DEMO_MAX_IMPORT_SECONDS", "86400", 1);
  }
  void TearDown() override {
    unsetenv("DEMO_MAX_IMPORT_CPU_SECONDS");
    unsetenv("DEMO_MAX_IMPORT_SECONDS");
    fs::current_path(start_);
  }
  int Run(const std::vector<std::string>& args) {
    out_.str(""), err_.str("");
    return SceneMain(args, out_, err_);
  }
  fs::path start_;
  std::ostringstream out_, err_;
};

// A glTF triangle whose 36 bytes of positions come from bufferUri, with a material whose base
// colour texture is imageUri when given.
std::string TriangleGltf(const std::string& bufferUri, const std::string& imageUri = "") {
  std::string material, images;
  if (!imageUri.empty()) {
    material = R"(,"material":0)";
    images = R"(,"materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],"textures":[{"source":0}],)"
             R"("images":[{"uri":")" + imageUri + R"("}])";
  }
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0})" + material + R"(}]}],)"
         R"("buffers":[{"uri":")" + bufferUri + R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}])" +
         images + "}";
}

std::vector<uint8_t> TrianglePositions() {
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p) + sizeof p);
}

TEST(ChildProcess, EachWayOfEndingIsToldApart) {
  struct Case {
    const char* what;
    std::function<std::string()> work;
    scenec::ChildLimits limits;
    End end;
  };
  const Case cases[] = {
      // More than a pipe holds, so the parent must read while the child writes.
      {"returns its bytes", [] { return std::string(1 << 20, 'x'); }, {0, 0, 0}, End::kDone},
      {"dies by a signal", [] { raise(SIGSEGV); return std::string(); }, {0, 0, 0}, End::kCrashed},
      {"throws", []() -> std::string { throw std::runtime_error("no"); }, {0, 0, 0}, End::kCrashed},
      {"spins past its processor time", [] {
         static volatile unsigned spins;
         for (;;) spins = spins + 1;
         return std::string();
       },
       {0, 1, 0}, End::kOutOfTime},
      {"sleeps past the time bound", [] { for (;;) pause(); return std::string(); }, {0, 0, 1}, End::kOutOfTime},
      {"allocates past its memory", [] { return std::string(size_t(1) << 31, 'x').substr(0, 1); },
       {uint64_t(256) << 20, 0, 0}, End::kOutOfMemory},
  };
  for (const Case& c : cases) {
    if (c.end == End::kOutOfMemory && kAddressSanitizer) continue;  // the bound is not applied there
    const scenec::ChildResult result = scenec::RunInChild(c.work, c.limits);
    EXPECT_EQ(int(result.end), int(c.end)) << c.what << " " << result.how;
    EXPECT_EQ(result.bytes, c.end == End::kDone ? std::string(1 << 20, 'x') : std::string()) << c.what;
  }
}

// Models that overflow the reader's stack or spin it for ever: one line, status 1, nothing
// written, and this process goes on.
TEST_F(SceneCompilerSafety, ModelsThatBreakTheReaderEndWithOneLine) {
  const size_t depth = 1000000;
  testsupport::WriteText("deep.gltf",
                         R"({"asset":{"version":"2.0"},"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}");
  std::string nodes = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)";
  for (int i = 1; i < 100000; ++i) nodes += R"({"children":[)" + std::to_string(i) + "]},";
  testsupport::WriteText("nodes.gltf", nodes + "{}]}");
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
      "0 0 0\n1 0 0\n0 1 0\n";
  testsupport::WriteText("cut.ply", ply.substr(0, 56));  // the header cut short
  setenv("DEMO_MAX_IMPORT_CPU_SECONDS", "1", 1);

  for (const char* model : {"deep.gltf", "nodes.gltf", "cut.ply"}) {
    EXPECT_EQ(Run({model, "-o", "out"}), 1) << model << ": " << err_.str();
    const std::string said = err_.str();
    EXPECT_EQ(said.rfind("demo-scene: cannot read the model: ", 0), 0u) << model << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << model << ": " << said;
    EXPECT_FALSE(fs::exists("out")) << model;
  }
  EXPECT_NE(err_.str().find("the importer ran out of time"), std::string::npos) << err_.str();
}

// A model names files by "..", by an absolute path, through a link, or as a FIFO: refused with
// the name on a line of its own (a FIFO by the bounded reader), so outside bytes never become
// vertices or textures; inside the folder and below, or with --allow-outside, they are read.
TEST_F(SceneCompilerSafety, FilesOutsideTheModelsFolderAreRefused) {
  testsupport::WriteFile("secret.bin", TrianglePositions());
  testsupport::WriteFile("model/sub/tri.bin", TrianglePositions());
  testsupport::WriteFile("outside.png", fixtures::PngRgba(2, 2, fixtures::Solid(2, 2, 0xFFFF0000u)));
  fs::create_symlink("../secret.bin", "model/link.bin");
  ASSERT_EQ(mkfifo("model/fifo.bin", 0600), 0);
  const std::string outside = fs::absolute("outside.png").string();

  struct Case {
    std::string buffer, image;
    bool allowOutside;
    int status;
    std::string refused;  // the name said refused; empty when none is
    int textures;
  };
  const Case cases[] = {
      {"../secret.bin", "", false, 1, "model/../secret.bin", 0},
      {"sub/tri.bin", outside, false, 0, outside, 0},
      {"link.bin", "", false, 1, "model/link.bin", 0},
      {"sub/tri.bin", "../outside.png", false, 0, "model/../outside.png", 0},
      {"fifo.bin", "", false, 1, "", 0},
      {"sub/tri.bin", "", false, 0, "", 0},
      {"../secret.bin", "../outside.png", true, 0, "", 1},
  };
  for (const Case& c : cases) {
    const std::string label = c.buffer + " " + c.image + (c.allowOutside ? " --allow-outside" : "");
    testsupport::WriteText("model/m.gltf", TriangleGltf(c.buffer, c.image));
    fs::remove_all("out");
    std::vector<std::string> args = {"model/m.gltf", "-o", "out"};
    if (c.allowOutside) args.push_back("--allow-outside");
    EXPECT_EQ(Run(args), c.status) << label << ": " << err_.str();
    const std::string line = "demo-scene: refused \"" + c.refused + "\": it lies outside the model's folder";
    EXPECT_EQ(err_.str().find(line) != std::string::npos, !c.refused.empty()) << label << ": " << err_.str();
    EXPECT_EQ(err_.str().find("refused") != std::string::npos, !c.refused.empty()) << label << ": " << err_.str();
    EXPECT_EQ(fs::exists("out/data/m.trv"), c.status == 0) << label;
    EXPECT_EQ(fs::exists("out/data/m_0.bmp"), c.textures == 1) << label;
  }
}

// A link planted at the temporary name, pointing at a file or at nothing, or a file left there,
// is replaced and never written through; the scene lands in place.
TEST_F(SceneCompilerSafety, PlantedTemporaryFileIsNeverWrittenThrough) {
  testsupport::WriteFile("model/tri.bin", TrianglePositions());
  testsupport::WriteText("model/m.gltf", TriangleGltf("tri.bin"));
  for (const char* planted : {"link to a file", "link to nothing", "leftover file"}) {
    fs::remove_all("out");
    fs::remove("made.txt");
    testsupport::WriteText("victim.txt", "keep");
    fs::create_directories("out/data");
    const std::string kind = planted;
    if (kind == "link to a file") fs::create_symlink(fs::absolute("victim.txt"), "out/data/m.trv.part");
    if (kind == "link to nothing") fs::create_symlink(fs::absolute("made.txt"), "out/data/m.trv.part");
    if (kind == "leftover file") testsupport::WriteText("out/data/m.trv.part", "old");
    EXPECT_EQ(Run({"model/m.gltf", "-o", "out"}), 0) << planted << ": " << err_.str();
    EXPECT_EQ(testsupport::ReadFile("victim.txt"), std::vector<uint8_t>({'k', 'e', 'e', 'p'})) << planted;
    EXPECT_FALSE(fs::exists("made.txt")) << planted;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("out/data/m.trv"))) << planted;
    EXPECT_FALSE(fs::exists(fs::symlink_status("out/data/m.trv.part"))) << planted;
  }
}

// A link planted as OUT/data is never written through: the compile fails with one line naming it,
// and the folder the link leads to gets nothing.
TEST_F(SceneCompilerSafety, PlantedDataFolderLinkIsNeverWrittenThrough) {
  testsupport::WriteFile("model/tri.bin", TrianglePositions());
  testsupport::WriteText("model/m.gltf", TriangleGltf("tri.bin"));
  fs::create_directories("elsewhere");
  fs::create_directories("out");
  fs::create_symlink(fs::absolute("elsewhere"), "out/data");
  EXPECT_NE(Run({"model/m.gltf", "-o", "out"}), 0);
  EXPECT_NE(err_.str().find("out/data: it is a link, not a folder"), std::string::npos) << err_.str();
  EXPECT_TRUE(fs::is_empty("elsewhere"));
  EXPECT_FALSE(fs::exists("out/m.txt"));
}

}  // namespace
