// Shared set-up of the archive sprite, player and widget tests: a headless device, a fresh working
// folder per test (the archive and the script are found relative to it), and archives of solid
// PNG images written with the demo-mkbin tool's writer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/platform/d3dx/device_fixture.h"
#include "tests/support/test_support.h"
#include "tools/content/image_files.h"
#include "tools/content/zip_writer.h"

namespace ziptest {

constexpr uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00, kBlue = 0xff0000ff, kWhite = 0xffffffff;

// A width x height PNG of one colour.
inline std::vector<uint8_t> SolidPng(int width, int height, uint32_t argb) {
  return fixtures::PngRgba(width, height, fixtures::Solid(width, height, argb));
}

inline ziptool::Entry Image(const std::string& name, int width, int height, uint32_t argb) {
  return ziptool::Entry{name, SolidPng(width, height, argb), false};
}

class ZipDeviceTest : public SceneDeviceTest {
 protected:
  void SetUp() override {
    // Each test runs in a folder of its own, so the relative names "demo.bin" and "demo.ini"
    // are the test's.
    dir_ = testsupport::FreshDir();
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    SceneDeviceTest::SetUp();
  }

  // Writes an archive in the working folder; every entry encrypted with password.
  static void WriteArchive(const std::string& name, const std::vector<ziptool::Entry>& entries,
                           const std::string& password) {
    std::string error;
    ASSERT_TRUE(ziptool::WriteArchive(name, entries, password, &error)) << error;
  }

  std::string dir_;
};

}  // namespace ziptest
