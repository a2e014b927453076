// The camera and culling arithmetic of the scene engine: a camera's projection matrix from its
// vertical field of view, a viewer's look-at matrix from its eye, target and roll, and the
// bounding-box test against the view frustum. Plain math on the engine's types, no device.
// Depends on math_types.
#pragma once
#include "engine/math_types.h"

// Projection from a vertical field of view in degrees (π taken as 3.14159), the aspect
// (height ÷ width), near and far: zero except m11 = c·aspect, m22 = c, m33 = far ÷ (far − near),
// m34 = 1, m43 = −near·far ÷ (far − near) (1-based), with c = 1 ÷ tan(fov ÷ 2). A field of view
// without a finite c, or near equal to far, gives c = 1 or a depth row of (1, −near) instead of
// infinities.
ZQX_CMatrix ZQX_ProjectionMatrix(float fov_degrees, float aspect, float near_plane, float far_plane);

// A viewer's view matrix: translation(−eye) × R, where R turns by yaw = −atan2(d.x, d.z), pitch =
// asin(d.y ÷ |d|) with d = target − eye, and the roll in degrees. A target on the eye gives yaw
// and pitch 0 (only the roll turns).
ZQX_CMatrix ZQX_ViewerMatrix(const ZQX_CVector& eye, const ZQX_CVector& target, float roll_degrees);

// True when the box lies wholly outside one plane of the frustum of m (world × view ×
// projection): every corner, taken to (x, y, z, w) without division, is beyond the same plane
// (x < −w, x > w, y < −w, y > w, z < 0 or z > w).
bool ZQX_BoxOutsideFrustum(const ZQX_CVector& box_min, const ZQX_CVector& box_max, const ZQX_CMatrix& m);
