// Writes a rendered frame (top row first, B, G, R, A bytes) as an 8-bit RGB PNG file.
// Depends on: libpng.
#pragma once
#include <cstdint>
#include <string>

// Returns false when the file cannot be written.
bool WriteFramePng(const std::string& path, const uint32_t* pixels, int width, int height);
