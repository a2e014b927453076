// The engine's vector, matrix and quaternion types: device conventions, products, inverses,
// quaternion operations, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math_types.h"
#include "engine/view_math.h"

namespace {

constexpr float kPi = 3.14159265f;

void ExpectMatrixNear(const ZQX_CMatrix& a, const ZQX_CMatrix& b, float tol = 1e-5f) {
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << "element " << r << "," << c;
}

ZQX_CMatrix FromRows(std::initializer_list<float> values) {
  ZQX_CMatrix m;
  int i = 0;
  for (float v : values) m.m[i / 4][i % 4] = v, ++i;
  return m;
}

TEST(EngineMath, RotationsFollowTheDeviceConventions) {
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  ExpectMatrixNear(ZQX_CMatrix::RotationX(0.5f), FromRows({1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}));
  ExpectMatrixNear(ZQX_CMatrix::RotationY(0.5f), FromRows({c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}));
  ExpectMatrixNear(ZQX_CMatrix::RotationZ(0.5f), FromRows({c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  // RotationZ turns (1, 0, 0) to (cos, sin, 0).
  const ZQX_CVector p = ZQX_CVector(1, 0, 0).Transform(ZQX_CMatrix::RotationZ(kPi / 2));
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
}

TEST(EngineMath, ProductAppliesTheLeftMatrixFirstAndElementsAreOneBased) {
  const ZQX_CMatrix t = ZQX_CMatrix::Translation(5, 6, 7);
  EXPECT_EQ(t(4, 1), 5.0f);
  EXPECT_EQ(t(4, 3), 7.0f);
  EXPECT_EQ(t(1, 1), 1.0f);
  // Scale by 2, then move by (5, 6, 7): (1, 1, 1) -> (7, 8, 9).
  const ZQX_CVector a = ZQX_CVector(1, 1, 1).Transform(ZQX_CMatrix::Scaling(2.0f) * t);
  EXPECT_FLOAT_EQ(a.x, 7.0f);
  EXPECT_FLOAT_EQ(a.y, 8.0f);
  EXPECT_FLOAT_EQ(a.z, 9.0f);
  // Move first, then scale: (12, 14, 16).
  ZQX_CMatrix m = t;
  m *= ZQX_CMatrix::Scaling(2.0f);
  const ZQX_CVector b = ZQX_CVector(1, 1, 1).Transform(m);
  EXPECT_FLOAT_EQ(b.x, 12.0f);
  EXPECT_FLOAT_EQ(b.z, 16.0f);
  const ZQX_CVector s = ZQX_CVector(1, 1, 1).Transform(ZQX_CMatrix::Scaling(1, 2, 3));
  EXPECT_FLOAT_EQ(s.y, 2.0f);
  EXPECT_FLOAT_EQ(s.z, 3.0f);
}

TEST(EngineMath, VectorOperations) {
  const ZQX_CVector a(1, 2, 2), b(0.5f, 1, -1);
  EXPECT_FLOAT_EQ(a.Length(), 3.0f);
  const ZQX_CVector sum = a + b, diff = a - b, neg = -a, scaled = 2.0f * a;
  EXPECT_FLOAT_EQ(sum.x, 1.5f);
  EXPECT_FLOAT_EQ(diff.z, 3.0f);
  EXPECT_FLOAT_EQ(neg.y, -2.0f);
  EXPECT_FLOAT_EQ(scaled.z, 4.0f);
  const float arr[3] = {4, 5, 6};
  EXPECT_FLOAT_EQ(ZQX_CVector(arr).z, 6.0f);
  ZQX_CVector c = a;
  ZQX_CVector& same = c;
  c = same;  // self-assignment keeps the value
  EXPECT_FLOAT_EQ(c.y, 2.0f);
}

TEST(EngineMath, AffineInverseUndoesScaleRotationAndTranslation) {
  const ZQX_CMatrix m = ZQX_CMatrix::Scaling(2, 3, 4) * ZQX_CMatrix::RotationY(0.7f) * ZQX_CMatrix::RotationX(-0.3f) *
                        ZQX_CMatrix::Translation(10, -20, 5);
  const ZQX_CMatrix inv = m.InverseAffine();
  ExpectMatrixNear(m * inv, ZQX_CMatrix::Identity());
  EXPECT_EQ(inv(1, 4), 0.0f);
  EXPECT_EQ(inv(4, 4), 1.0f);
  // The 3x3 inverse leaves out the translation.
  const ZQX_CMatrix inv3 = m.Inverse3x3();
  EXPECT_EQ(inv3(4, 1), 0.0f);
  EXPECT_EQ(inv3(4, 2), 0.0f);
  EXPECT_EQ(inv3(4, 3), 0.0f);
  ExpectMatrixNear((ZQX_CMatrix::Scaling(2, 3, 4) * ZQX_CMatrix::RotationY(0.7f) * ZQX_CMatrix::RotationX(-0.3f)) * inv3,
                   ZQX_CMatrix::Identity());
  // A singular matrix has no inverse: the identity stands in, never infinities.
  ExpectMatrixNear(ZQX_CMatrix::Scaling(0, 1, 1).InverseAffine(), ZQX_CMatrix::Identity(), 0.0f);
  ZQX_CMatrix filled;
  filled.Fill(2.0f);
  EXPECT_EQ(filled(3, 4), 2.0f);
}

TEST(EngineMath, QuaternionProductAxisAngleAndMatrix) {
  const ZQX_CQuaternion i(0, 1, 0, 0), j(0, 0, 1, 0);
  const ZQX_CQuaternion k = i * j;  // i·j = k
  EXPECT_FLOAT_EQ(k.w, 0.0f);
  EXPECT_FLOAT_EQ(k.z, 1.0f);
  const ZQX_CQuaternion kji = j * i;  // j·i = -k
  EXPECT_FLOAT_EQ(kji.z, -1.0f);

  const ZQX_CQuaternion q = ZQX_CQuaternion::FromAxisAngle(ZQX_CVector(0, 0, 1), kPi / 2);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6f);
  // The axis is used as given: a longer axis gives a longer vector part.
  EXPECT_NEAR(ZQX_CQuaternion::FromAxisAngle(ZQX_CVector(0, 0, 2), kPi / 2).z, 2 * std::sqrt(0.5f), 1e-6f);
  // Rows (1-2(y²+z²), 2(xy-wz), 2(xz+wy)) ...: 90° about z gives row 1 (0, -1, 0), row 2 (1, 0, 0).
  ExpectMatrixNear(q.ToMatrix(), FromRows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  EXPECT_FLOAT_EQ(q.Dot(q), 1.0f);
  const ZQX_CQuaternion sum = q + q, diff = q - q, neg = -q, half = 0.5f * q;
  EXPECT_FLOAT_EQ(sum.w, 2 * q.w);
  EXPECT_FLOAT_EQ(diff.z, 0.0f);
  EXPECT_FLOAT_EQ(neg.w, -q.w);
  EXPECT_FLOAT_EQ(half.z, 0.5f * q.z);
}

TEST(EngineMath, QuaternionExpSlerpAndSquad) {
  const ZQX_CQuaternion e = ZQX_CQuaternion::Exp(ZQX_CVector(0, kPi / 4, 0));
  EXPECT_NEAR(e.w, std::cos(kPi / 4), 1e-6f);
  EXPECT_NEAR(e.y, std::sin(kPi / 4), 1e-6f);
  // Below 0.001 the factor is 1: the vector is taken as it is.
  const ZQX_CQuaternion small = ZQX_CQuaternion::Exp(ZQX_CVector(0.0005f, 0, 0));
  EXPECT_FLOAT_EQ(small.x, 0.0005f);

  const ZQX_CQuaternion p;  // identity
  const ZQX_CQuaternion q = ZQX_CQuaternion::FromAxisAngle(ZQX_CVector(0, 1, 0), 2.0f);
  const ZQX_CQuaternion mid = ZQX_CQuaternion::Slerp(0.5f, p, q);
  EXPECT_NEAR(mid.w, std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(mid.y, std::sin(0.5f), 1e-6f);
  // Equal quaternions (sine below 0.001) are blended linearly.
  const ZQX_CQuaternion same = ZQX_CQuaternion::Slerp(0.3f, q, q);
  EXPECT_NEAR(same.w, q.w, 1e-6f);
  // No sign flip: the path to -p goes the long way through a half turn.
  const ZQX_CQuaternion far = ZQX_CQuaternion::Slerp(0.5f, p, -ZQX_CQuaternion::FromAxisAngle(ZQX_CVector(0, 1, 0), 0.1f));
  EXPECT_LT(far.w, 0.1f);
  // Squad with controls equal to its ends is Slerp.
  const ZQX_CQuaternion sq = ZQX_CQuaternion::Squad(0.25f, p, p, q, q);
  const ZQX_CQuaternion sl = ZQX_CQuaternion::Slerp(0.25f, p, q);
  EXPECT_NEAR(sq.w, sl.w, 1e-6f);
  EXPECT_NEAR(sq.y, sl.y, 1e-6f);
}

TEST(EngineViewMath, ProjectionFromFieldOfView) {
  const ZQX_CMatrix p = ZQX_ProjectionMatrix(90.0f, 0.75f, 1.0f, 101.0f);
  const float c = 1.0f / std::tan(45.0f * 3.14159f / 180.0f);  // ≈ 1.0000013 with π as 3.14159
  ExpectMatrixNear(p, FromRows({0.75f * c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0}));
  // A point on the near plane lands at depth 0, one on the far plane at depth 1.
  auto depth = [&](float z) { return (z * p(3, 3) + p(4, 3)) / (z * p(3, 4)); };
  EXPECT_NEAR(depth(1.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(depth(101.0f), 1.0f, 1e-6f);
  const ZQX_CMatrix flat = ZQX_ProjectionMatrix(0.0f, 0.75f, 5.0f, 5.0f);
  for (int r = 1; r <= 4; ++r)
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(std::isfinite(flat(r, k)));
}

TEST(EngineViewMath, ViewerLooksAtItsTarget) {
  // Straight ahead along +z without roll: the view matrix is translation(-eye).
  ExpectMatrixNear(ZQX_ViewerMatrix(ZQX_CVector(1, 2, 3), ZQX_CVector(1, 2, 10), 0.0f),
                   ZQX_CMatrix::Translation(-1, -2, -3));
  // Looking along +x: yaw -90°, the target comes to lie straight ahead.
  const ZQX_CMatrix side = ZQX_ViewerMatrix(ZQX_CVector(0, 0, 0), ZQX_CVector(5, 0, 0), 0.0f);
  const ZQX_CVector ahead = ZQX_CVector(5, 0, 0).Transform(side);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
  EXPECT_NEAR(ahead.z, 5.0f, 1e-5f);
  // Looking up at 45°: the target again straight ahead at its distance.
  const ZQX_CMatrix up = ZQX_ViewerMatrix(ZQX_CVector(0, 0, 0), ZQX_CVector(0, 3, 3), 0.0f);
  const ZQX_CVector t = ZQX_CVector(0, 3, 3).Transform(up);
  EXPECT_NEAR(t.y, 0.0f, 1e-5f);
  EXPECT_NEAR(t.z, std::sqrt(18.0f), 1e-5f);
  // A roll of 90°: r = -90°, so row 1 is (0, 1, 0) and (1, 0, 0) is seen as (0, 1, 0).
  const ZQX_CVector rolled = ZQX_CVector(1, 0, 0).Transform(ZQX_ViewerMatrix(ZQX_CVector(), ZQX_CVector(0, 0, 1), 90.0f));
  EXPECT_NEAR(rolled.x, 0.0f, 1e-5f);
  EXPECT_NEAR(rolled.y, 1.0f, 1e-5f);
  // A target on the eye: only the roll turns, nothing becomes NaN.
  ExpectMatrixNear(ZQX_ViewerMatrix(ZQX_CVector(1, 1, 1), ZQX_CVector(1, 1, 1), 0.0f), ZQX_CMatrix::Translation(-1, -1, -1));
}

TEST(EngineViewMath, BoxesOutsideOnePlaneAreCulled) {
  const ZQX_CMatrix m = ZQX_ProjectionMatrix(90.0f, 1.0f, 1.0f, 100.0f);  // view and world identity
  struct Case {
    ZQX_CVector lo, hi;
    bool outside;
  } cases[] = {
      {{-1, -1, 5}, {1, 1, 6}, false},         // in front
      {{-1, -1, -5}, {1, 1, -2}, true},        // wholly behind the camera (z < 0)
      {{-1, -1, -5}, {1, 1, 5}, false},        // straddles the near plane
      {{20, -1, 5}, {30, 1, 6}, true},         // wholly right of x = w
      {{4, -1, 5}, {30, 1, 6}, false},         // straddles x = w
      {{-1, -30, 5}, {1, -20, 6}, true},       // below
      {{-1, -1, 200}, {1, 1, 300}, true},      // beyond the far plane
      {{-30, -1, 5}, {1, 30, 6}, false},       // outside two different planes only in part
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZQX_BoxOutsideFrustum(c.lo, c.hi, m), c.outside) << c.lo.x << " " << c.lo.y << " " << c.lo.z;
}

}  // namespace
