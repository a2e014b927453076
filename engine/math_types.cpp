// The engine's vector, matrix and quaternion operations (see math_types.h).
#include "engine/math_types.h"

#include <cmath>
#include <cstring>

float ZQX_CVector::Length() const { return std::sqrt(x * x + y * y + z * z); }

// Treats the vector as a row vector with w = 1 and skips the divide by w, so row 3 acts as the
// translation: (1, 2, 3) under Translation(10, 0, 0) gives (11, 2, 3).
ZQX_CVector ZQX_CVector::Transform(const ZQX_CMatrix& mt) const {
  const auto& m = mt.m;
  return {x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
          x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]};
}

void ZQX_CMatrix::Fill(float value) {
  for (auto& row : m)
    for (float& e : row) e = value;
}

void ZQX_CMatrix::SetIdentity() {
  Fill(0.0f);
  m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0f;
}

ZQX_CMatrix ZQX_CMatrix::Identity() {
  ZQX_CMatrix r;
  r.SetIdentity();
  return r;
}

// Row-vector product: under Transform, a * b applies a first and then b. The keyframer's scale *
// rotation * translation * parent relies on this order.
ZQX_CMatrix ZQX_CMatrix::operator*(const ZQX_CMatrix& b) const {
  ZQX_CMatrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
  return r;
}

ZQX_CMatrix& ZQX_CMatrix::operator*=(const ZQX_CMatrix& b) {
  *this = *this * b;
  return *this;
}

// Inverse of the upper-left 3x3 block by cofactors into out (other elements untouched).
// Returns false when the block is singular.
static bool Invert3x3Block(const float (&a)[4][4], ZQX_CMatrix& out) {
  // Cofactors of row 0; the determinant is expanded along that row.
  const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // Returns before writing anything, so out keeps what the caller put there.
  if (det == 0.0f || !std::isfinite(det)) return false;
  const float k = 1.0f / det;
  out.m[0][0] = c00 * k;
  // Each entry is a transposed cofactor divided by the determinant, which makes the result the
  // adjugate over det.
  out.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
  out.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
  out.m[1][0] = c01 * k;
  out.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
  out.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
  out.m[2][0] = c02 * k;
  out.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
  out.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
  return true;
}

// A singular or non-finite block gives the identity instead of failing; the translation row stays
// zero and m[3][3] stays 1.
ZQX_CMatrix ZQX_CMatrix::Inverse3x3() const {
  ZQX_CMatrix r = Identity();
  if (!Invert3x3Block(m, r)) return Identity();
  return r;
}

ZQX_CMatrix ZQX_CMatrix::InverseAffine() const {
  ZQX_CMatrix r = Identity();
  if (!Invert3x3Block(m, r)) return Identity();
  // The inverse translation is -t times the inverted block: Translation(10, 0, 0) yields row 3 =
  // (-10, 0, 0).
  for (int j = 0; j < 3; ++j) r.m[3][j] = -(m[3][0] * r.m[0][j] + m[3][1] * r.m[1][j] + m[3][2] * r.m[2][j]);
  return r;
}

ZQX_CMatrix ZQX_CMatrix::Translation(float x, float y, float z) {
  ZQX_CMatrix r = Identity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

ZQX_CMatrix ZQX_CMatrix::Scaling(float s) { return Scaling(s, s, s); }

ZQX_CMatrix ZQX_CMatrix::Scaling(float x, float y, float z) {
  // Elements that are not set keep the default matrix's values, which the matrix stack's Top
  // treats as zeros.
  ZQX_CMatrix r;
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  r.m[3][3] = 1.0f;
  return r;
}

// With row vectors, (0, 1, 0) maps to (0, c, s), so a positive angle turns y toward z.
ZQX_CMatrix ZQX_CMatrix::RotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  ZQX_CMatrix r = Identity();
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

ZQX_CMatrix ZQX_CMatrix::RotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  ZQX_CMatrix r = Identity();
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

ZQX_CMatrix ZQX_CMatrix::RotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  ZQX_CMatrix r = Identity();
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

// The copy depends on D3DMATRIX holding the same 4 x 4 floats, row by row, as m.
D3DMATRIX ZQX_CMatrix::ToD3D() const {
  D3DMATRIX d;
  std::memcpy(d.m, m, sizeof(m));
  return d;
}

ZQX_CQuaternion ZQX_CQuaternion::operator*(const ZQX_CQuaternion& q) const {
  return {w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
          w * q.y - x * q.z + y * q.w + z * q.x, w * q.z + x * q.y - y * q.x + z * q.w};
}

// Components are in the order w, x, y, z, with the half angle. The axis is used as given, so only
// a unit axis gives a unit quaternion.
ZQX_CQuaternion ZQX_CQuaternion::FromAxisAngle(const ZQX_CVector& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return {std::cos(angle * 0.5f), s * axis.x, s * axis.y, s * axis.z};
}

ZQX_CQuaternion ZQX_CQuaternion::Exp(const ZQX_CVector& v) {
  const float theta = v.Length();
  // Near zero, sin θ ÷ θ is replaced by its limit 1 to avoid 0 ÷ 0: v = 0 gives (1, 0, 0, 0).
  const float f = std::fabs(theta) <= 0.001f ? 1.0f : std::sin(theta) / theta;
  return {std::cos(theta), f * v.x, f * v.y, f * v.z};
}

ZQX_CMatrix ZQX_CQuaternion::ToMatrix() const {
  ZQX_CMatrix r;
  r.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r.m[0][1] = 2.0f * (x * y - w * z);
  r.m[0][2] = 2.0f * (x * z + w * y);
  r.m[1][0] = 2.0f * (x * y + w * z);
  r.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r.m[1][2] = 2.0f * (y * z - w * x);
  r.m[2][0] = 2.0f * (x * z - w * y);
  r.m[2][1] = 2.0f * (y * z + w * x);
  r.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  r.m[3][3] = 1.0f;
  return r;
}

ZQX_CQuaternion ZQX_CQuaternion::Slerp(float t, const ZQX_CQuaternion& p, const ZQX_CQuaternion& q) {
  float c = p.Dot(q);
  if (c > 1.0f) c = 1.0f;
  if (c < -1.0f) c = -1.0f;  // keeps acos defined for slightly denormalised input
  const float theta = std::acos(c);
  const float s = std::sin(theta);
  // When the inputs are nearly equal or nearly opposite, sin θ is close to 0 and a straight linear
  // blend is used. For p = q, c = 1, so θ = 0 and the result is p.
  if (std::fabs(s) <= 0.001f) return (1.0f - t) * p + t * q;
  return (std::sin((1.0f - t) * theta) / s) * p + (std::sin(t * theta) / s) * q;
}

ZQX_CQuaternion ZQX_CQuaternion::Squad(float t, const ZQX_CQuaternion& p, const ZQX_CQuaternion& a,
                                       const ZQX_CQuaternion& b, const ZQX_CQuaternion& q) {
  // The weight 2t(1 − t) is 0 at t = 0 and t = 1, so the ends are exactly p and q; at t = 0.5 it
  // is 0.5.
  return Slerp(2.0f * t * (1.0f - t), Slerp(t, p, q), Slerp(t, a, b));
}
