// Writes a rendered frame (top row first, B, G, R, A bytes) as an image file whose type comes
// from the name's extension: 8-bit RGB PNG (.png) or JPEG (.jpg, .jpeg).
// Depends on: libpng, libjpeg.
#pragma once
#include <cstdint>
#include <string>

namespace capture {

enum class FrameFileType { Unknown, Png, Jpeg };

// The type of a frame file name by its extension (any case).
FrameFileType FrameFileTypeOf(const std::string& path);

// Writes the frame in the file's type. Returns false when the file cannot be written or its
// type is unknown.
bool WriteFrameFile(const std::string& path, const uint32_t* pixels, int width, int height);

}  // namespace capture
