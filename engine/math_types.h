// The engine's math types: a 3-component vector, a 4x4 matrix in the row-vector convention
// (a point is a row multiplied on the left, translation in the fourth row, A * B applies A first)
// and a rotation quaternion. Plain 32-bit float values. Depends on the device's plain types only.
#pragma once
#include "platform/d3d/types.h"

class ZQX_CMatrix;

class ZQX_CVector {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f;

  ZQX_CVector() = default;
  ZQX_CVector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  // Takes x, y, z from the first three floats of the array.
  explicit ZQX_CVector(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

  ZQX_CVector operator+(const ZQX_CVector& b) const { return {x + b.x, y + b.y, z + b.z}; }
  ZQX_CVector operator-(const ZQX_CVector& b) const { return {x - b.x, y - b.y, z - b.z}; }
  ZQX_CVector operator-() const { return {-x, -y, -z}; }
  friend ZQX_CVector operator*(float s, const ZQX_CVector& v) { return {s * v.x, s * v.y, s * v.z}; }

  // Square root of x² + y² + z².
  float Length() const;
  // The point transformed by m: x·m11 + y·m21 + z·m31 + m41 and so on; no division by w.
  ZQX_CVector Transform(const ZQX_CMatrix& m) const;
};

class ZQX_CMatrix {
 public:
  float m[4][4] = {};  // m[row][column], 0-based; row 3 holds the translation

  ZQX_CMatrix() = default;

  // Every element set to value.
  void Fill(float value);
  void SetIdentity();
  static ZQX_CMatrix Identity();

  // Product: this first, then b.
  ZQX_CMatrix operator*(const ZQX_CMatrix& b) const;
  // this = this * b.
  ZQX_CMatrix& operator*=(const ZQX_CMatrix& b);

  // 1-based element access: row 1..4, column 1..4.
  float& operator()(int row, int column) { return m[row - 1][column - 1]; }
  float operator()(int row, int column) const { return m[row - 1][column - 1]; }

  // Inverse of an affine matrix: the 3x3 part by cofactors, translation row = -t × R⁻¹, last
  // column 0 0 0 1. A singular 3x3 part gives the identity (the inverse does not exist).
  ZQX_CMatrix InverseAffine() const;
  // Inverse of the 3x3 part only; the translation row becomes zero. Singular: identity.
  ZQX_CMatrix Inverse3x3() const;

  static ZQX_CMatrix Translation(float x, float y, float z);
  static ZQX_CMatrix Scaling(float s);
  static ZQX_CMatrix Scaling(float x, float y, float z);
  // Rotations in radians with the device's conventions (about X: m22 = cos, m23 = sin,
  // m32 = -sin, m33 = cos in 1-based terms).
  static ZQX_CMatrix RotationX(float angle);
  static ZQX_CMatrix RotationY(float angle);
  static ZQX_CMatrix RotationZ(float angle);

  // The same 16 floats as the device's matrix type, for SetTransform.
  D3DMATRIX ToD3D() const;
};

class ZQX_CQuaternion {
 public:
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

  ZQX_CQuaternion() = default;
  ZQX_CQuaternion(float aw, float ax, float ay, float az) : w(aw), x(ax), y(ay), z(az) {}

  // Hamilton product.
  ZQX_CQuaternion operator*(const ZQX_CQuaternion& q) const;
  ZQX_CQuaternion operator+(const ZQX_CQuaternion& q) const { return {w + q.w, x + q.x, y + q.y, z + q.z}; }
  ZQX_CQuaternion operator-(const ZQX_CQuaternion& q) const { return {w - q.w, x - q.x, y - q.y, z - q.z}; }
  ZQX_CQuaternion operator-() const { return {-w, -x, -y, -z}; }
  friend ZQX_CQuaternion operator*(float s, const ZQX_CQuaternion& q) { return {s * q.w, s * q.x, s * q.y, s * q.z}; }
  // Four-component dot product.
  float Dot(const ZQX_CQuaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }

  // (cos(angle/2), sin(angle/2) × axis); the axis is used as given, not normalised.
  static ZQX_CQuaternion FromAxisAngle(const ZQX_CVector& axis, float angle);
  // exp of the pure quaternion (0, v): (cos θ, sin θ / θ × v) with θ = |v|; the factor is 1 for
  // |θ| ≤ 0.001.
  static ZQX_CQuaternion Exp(const ZQX_CVector& v);
  // Rotation matrix in the row-vector convention.
  ZQX_CMatrix ToMatrix() const;

  // Spherical interpolation from p (t = 0) to q (t = 1); no sign flip for a negative dot product;
  // nearly parallel quaternions are blended linearly.
  static ZQX_CQuaternion Slerp(float t, const ZQX_CQuaternion& p, const ZQX_CQuaternion& q);
  // Slerp(2t(1 - t), Slerp(t, p, q), Slerp(t, a, b)).
  static ZQX_CQuaternion Squad(float t, const ZQX_CQuaternion& p, const ZQX_CQuaternion& a,
                               const ZQX_CQuaternion& b, const ZQX_CQuaternion& q);
};
