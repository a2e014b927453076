// Camera projection, viewer look-at and frustum culling arithmetic (see view_math.h).
#include "engine/view_math.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159f;  // the value the camera arithmetic has always used

}  // namespace

ZQX_CMatrix ZQX_ProjectionMatrix(float fov_degrees, float aspect, float near_plane, float far_plane) {
  // Half the field of view in radians: 90 degrees gives tan of about π/4, so c is about 1. A field
  // of view of 0 makes the tangent 0 and c infinite, which falls back to 1.
  float c = 1.0f / std::tan(fov_degrees * 0.5f * kPi / 180.0f);
  if (!std::isfinite(c)) c = 1.0f;
  ZQX_CMatrix p;
  p.m[0][0] = c * aspect;
  p.m[1][1] = c;
  p.m[2][3] = 1.0f;
  const float depth = far_plane - near_plane;
  // With near equal to far the depth row would divide by zero; instead z maps to z − near over w =
  // z.
  if (depth != 0.0f) {
    p.m[2][2] = far_plane / depth;
    p.m[3][2] = -near_plane * far_plane / depth;
  } else {
    p.m[2][2] = 1.0f;
    p.m[3][2] = -near_plane;
  }
  return p;
}

ZQX_CMatrix ZQX_ViewerMatrix(const ZQX_CVector& eye, const ZQX_CVector& target, float roll_degrees) {
  const ZQX_CVector d = target - eye;
  const float length = d.Length();
  float yaw = 0.0f, pitch = 0.0f;
  if (length > 0.0f) {
    // For example, d = (1, 0, 0) gives yaw = −π/2.
    yaw = -std::atan2(d.x, d.z);
    float s = d.y / length;
    // Rounding can push d.y ÷ length just past ±1, where asin would return NaN.
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    pitch = std::asin(s);
  }
  const float r = -roll_degrees * kPi / 180.0f;
  const float sy = std::sin(yaw), cy = std::cos(yaw);
  const float sp = std::sin(pitch), cp = std::cos(pitch);
  const float sr = std::sin(r), cr = std::cos(r);
  ZQX_CMatrix rot;
  rot.m[0][0] = cy * cr + sp * sy * sr;
  rot.m[0][1] = cr * sp * sy - cy * sr;
  rot.m[0][2] = -cp * sy;
  rot.m[1][0] = sr * cp;
  rot.m[1][1] = cp * cr;
  rot.m[1][2] = sp;
  rot.m[2][0] = cr * sy - sr * cy * sp;
  rot.m[2][1] = -cr * sp * cy - sr * sy;
  rot.m[2][2] = cy * cp;
  rot.m[3][3] = 1.0f;
  return ZQX_CMatrix::Translation(-eye.x, -eye.y, -eye.z) * rot;
}

bool ZQX_BoxOutsideFrustum(const ZQX_CVector& lo, const ZQX_CVector& hi, const ZQX_CMatrix& m) {
  // All six plane bits start set, and each corner's code clears the planes that corner is not
  // beyond. For example, corners on opposite x sides leave 0, so the box is kept.
  unsigned all = 0x3f;
  for (int corner = 0; corner < 8; ++corner) {
    const float px = corner & 1 ? hi.x : lo.x;
    const float py = corner & 2 ? hi.y : lo.y;
    const float pz = corner & 4 ? hi.z : lo.z;
    float v[4];
    for (int j = 0; j < 4; ++j) v[j] = px * m.m[0][j] + py * m.m[1][j] + pz * m.m[2][j] + m.m[3][j];
    const float x = v[0], y = v[1], z = v[2], w = v[3];
    unsigned code = 0;
    if (x < -w)
      code |= 0x01;
    else if (x > w)
      code |= 0x02;
    if (y < -w)
      code |= 0x08;
    else if (y > w)
      code |= 0x04;
    // Depth is tested against 0..w, not −w..w.
    if (z < 0.0f)
      code |= 0x10;
    else if (z > w)
      code |= 0x20;
    all &= code;
  }
  return all != 0;
}
