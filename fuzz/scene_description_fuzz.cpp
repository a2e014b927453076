// A scene description file (<SCENE>, <PLAYRATE>, <BLUR>, <FOG>, ...) played as a 3D scene slot of
// a fixed script in the fuzz show folder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char kScript[] =
      "<DEMO> NODEBUG\n<SCREEN> 64 48 AUTO 3\n<END> 1200\n"
      "<3D_SCENE> STATIC fuzz.txt 0 600\n<3D_SCENE> DYNAMIC fuzz.txt -2147483648 2147483647\n</DEMO>\n";
  fuzz::EnterShowFolder();
  fuzz::WriteFile("demo.ini", reinterpret_cast<const uint8_t*>(kScript), std::strlen(kScript));
  fuzz::WriteFile("fuzz.txt", data, size);
  fuzz::PlayShow();
  return 0;
}
