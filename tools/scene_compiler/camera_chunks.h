// The target cameras of a 3DS file, read from the file's own camera chunks: where each camera
// stands, the point it looks at, its roll and its lens, exactly as the file stores them. (The
// general model import gives these cameras the wrong direction and distance.)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace scenec {

struct FileCamera {
  std::string name;
  float position[3] = {};
  float target[3] = {};
  float bank = 0.0f;  // roll about the view direction, degrees
  float lens = 0.0f;  // focal length, millimetres (of a 36 mm wide film)
};

// The cameras of the editor section (named objects holding a camera chunk) in file order. A
// damaged or truncated file gives the cameras read whole before the damage.
std::vector<FileCamera> ReadFileCameras(const std::vector<uint8_t>& file);

}  // namespace scenec
