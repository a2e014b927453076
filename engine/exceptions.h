// The engine's two exception types, each carrying one integer code. ZQX_CException: 3 a material's
// texture failed to load, 4 a scene file was loaded before the scene had a device.
// CTextureException: 3 a null texture name. Depends on nothing.
#pragma once

// ZQX_CException codes.
constexpr int ZQX_ERR_MATERIAL_TEXTURE = 3;  // a material's texture failed to load
constexpr int ZQX_ERR_NO_DEVICE = 4;         // a scene file was loaded before the scene had a device
// CTextureException codes.
constexpr int ZQX_ERR_NULL_TEXTURE_NAME = 3;

class ZQX_CException {
 public:
  explicit ZQX_CException(int code) : code(code) {}
  int code;
};

class CTextureException {
 public:
  explicit CTextureException(int code) : code(code) {}
  int code;
};
