// Small helpers shared by the tests (see test_support.h).
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace testsupport {

std::string DataPath(const std::string& relative) {
  const char* root = std::getenv("DEMO_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/" + relative;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string FreshDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  for (char& c : name)
    if (c == '/') c = '_';
  std::filesystem::path dir = std::filesystem::current_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

bool WaitUntil(const std::function<bool()>& condition, double deadlineSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadlineSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

namespace {

// A "Name:   123 kB" line of /proc/self/status in bytes; 0 when missing.
uint64_t StatusBytes(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string wanted = std::string(name) + ":";
  while (std::getline(status, line))
    if (line.rfind(wanted, 0) == 0) return std::strtoull(line.c_str() + wanted.size(), nullptr, 10) * 1024;
  return 0;
}

}  // namespace

uint64_t PeakResidentGrowth(const std::function<void()>& work) {
  const uint64_t before = StatusBytes("VmRSS");
  // Writing 5 sets the high-water mark back to the memory resident now.
  std::ofstream("/proc/self/clear_refs") << "5";
  work();
  const uint64_t peak = StatusBytes("VmHWM");
  return peak > before ? peak - before : 0;
}

}  // namespace testsupport
