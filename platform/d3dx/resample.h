// CPU pixel work behind texture creation and surface loading: the colour key and resampling of
// ARGB images between sizes with the helpers' filters.
// Depends on: platform/d3d/types.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d/types.h"

namespace d3dx {

// Every pixel whose whole ARGB value equals key becomes transparent black. A key of 0 disables it.
void ApplyColorKey(uint32_t* pixels, size_t count, D3DCOLOR key);

// Resamples a src image (sw x sh, srcStride pixels per row) into dst (dw x dh, tightly packed).
// The filter's low byte picks the kernel: NONE places the image unscaled at the top left with
// transparent black around it (cropping what does not fit); POINT takes the nearest pixel; every
// other filter averages the covered area along an axis that shrinks and interpolates linearly
// along an axis that grows. Equal sizes copy exactly.
void Resample(const uint32_t* src, int sw, int sh, int srcStride, uint32_t* dst, int dw, int dh, DWORD filter);

}  // namespace d3dx
