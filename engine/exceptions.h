// The engine's two exception types, each carrying one integer code. ZQX_CException: 3 a material's
// texture failed to load, 4 a scene file was loaded before the scene had a device.
// CTextureException: 3 a null texture name. Depends on nothing.
#pragma once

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
