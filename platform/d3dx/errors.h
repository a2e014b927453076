// Result codes of the helper library beyond the device's own.
// Depends on: platform/d3d/types.h.
#pragma once
#include "platform/d3d/types.h"

// A file the helpers cannot read or decode (image, mesh or shader source).
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B58u);
