// Matrix and vector helpers against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx/math.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Compares all sixteen elements and names a mismatch in the 1-based _rc form, so r = 0, c = 2
// prints "_13".
void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << "element _" << r + 1 << c + 1;
}

TEST(D3dxMath, BuildersFillTheDocumentedElements) {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  ExpectMatrixNear(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  // The translation sits in the fourth row because vectors are rows multiplied on the left, v' =
  // v·M.
  D3DXMatrixTranslation(&m, 1, 2, 3);
  ExpectMatrixNear(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1));
  D3DXMatrixScaling(&m, 2, 3, 4);
  ExpectMatrixNear(m, D3DXMATRIX(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
  const float a = 0.3f, c = std::cos(a), s = std::sin(a);
  D3DXMatrixRotationX(&m, a);
  ExpectMatrixNear(m, D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1));
  D3DXMatrixRotationY(&m, a);
  ExpectMatrixNear(m, D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1));
  D3DXMatrixRotationZ(&m, a);
  ExpectMatrixNear(m, D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));

  // RotationZ maps (1,0) to (cos a, sin a).
  D3DXVECTOR3 v(1, 0, 0), out;
  D3DXMatrixRotationZ(&m, kPi / 2);
  D3DXVec3TransformCoord(&out, &v, &m);
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_NEAR(out.y, 1, 1e-6);
}

TEST(D3dxMath, PerspectiveReferenceValues) {
  D3DXMATRIX p;
  // With w = 2.3, h = 2.475, zn = 0.5, zf = 10: _11 = 2·zn/w = 1/2.3, _22 = 1/2.475, _33 = zf/(zf
  // − zn) = 10/9.5 and _43 = −zn·zf/(zf − zn) = −5/9.5.
  D3DXMatrixPerspectiveLH(&p, 2.3f, 2.475f, 0.5f, 10.0f);
  EXPECT_NEAR(p._11, 0.434783f, 1e-5);
  EXPECT_NEAR(p._22, 0.404040f, 1e-5);
  EXPECT_NEAR(p._33, 1.052632f, 1e-5);
  EXPECT_NEAR(p._43, -0.526316f, 1e-5);
  EXPECT_EQ(p._34, 1.0f);
  EXPECT_EQ(p._44, 0.0f);

  // With view = Translation(0,0,3) the world origin lands at clip (0,0,2.631579,3).
  D3DXMATRIX view, viewProj;
  D3DXMatrixTranslation(&view, 0, 0, 3);
  D3DXMatrixMultiply(&viewProj, &view, &p);
  D3DXVECTOR4 clip;
  const D3DXVECTOR3 origin(0, 0, 0);
  D3DXVec3Transform(&clip, &origin, &viewProj);
  // The origin sits at view z = 3, so clip z = 3 × 1.052632 − 0.526316 and w = 3; the divided
  // depth is 2.631579 / 3 = 0.877193.
  EXPECT_NEAR(clip.z, 2.631579f, 1e-5);
  EXPECT_NEAR(clip.w, 3.0f, 1e-6);
  D3DXVECTOR3 ndc;
  D3DXVec3TransformCoord(&ndc, &origin, &viewProj);
  EXPECT_NEAR(ndc.z, 0.877193f, 1e-5);

  // With a field of view of π/4, the y scale is cot(π/8) = 2.414214, and aspect 1 gives the same x
  // scale; _33 = 20000/19999 and _43 = −_33.
  D3DXMatrixPerspectiveFovLH(&p, kPi / 4, 1.0f, 1.0f, 20000.0f);
  EXPECT_NEAR(p._11, 2.414214f, 1e-5);
  EXPECT_NEAR(p._22, 2.414214f, 1e-5);
  EXPECT_NEAR(p._33, 1.000050f, 1e-6);
  EXPECT_NEAR(p._43, -1.000050f, 1e-6);
  EXPECT_EQ(p._34, 1.0f);
}

TEST(D3dxMath, LookAtReferenceAndDegenerateUp) {
  D3DXMATRIX m;
  const D3DXVECTOR3 eye(0, 1, -5), at(0, 0, 0), up(0, 1, 0);
  // The z axis is (0, −1, 5)/√26 = (0, −0.196116, 0.980581), x is (1, 0, 0) and y = z × x; _43 =
  // −z·eye = 5.099020.
  D3DXMatrixLookAtLH(&m, &eye, &at, &up);
  ExpectMatrixNear(m, D3DXMATRIX(1, 0, 0, 0, 0, 0.980581f, -0.196116f, 0, 0, 0.196116f, 0.980581f, 0, 0, 0,
                                 5.099020f, 1));
  // The eye behind the target mirrors x.
  const D3DXVECTOR3 eyeBehind(0, 1, 5);
  D3DXMatrixLookAtLH(&m, &eyeBehind, &at, &up);
  EXPECT_NEAR(m._11, -1.0f, 1e-6);

  // Up parallel to the view direction: a finite orthonormal camera, no NaN.
  const D3DXVECTOR3 above(0, 1, 0);
  // The direction to the target is (0, −1, 0), parallel to up, so up × z is zero. The check only
  // asks for finite elements and for the eye to map to the view-space origin.
  D3DXMatrixLookAtLH(&m, &above, &at, &up);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(m(r, c)));
  D3DXVECTOR3 eyeInView;
  D3DXVec3TransformCoord(&eyeInView, &above, &m);
  EXPECT_NEAR(D3DXVec3Length(&eyeInView), 0.0f, 1e-5);
}

TEST(D3dxMath, MultiplyIsFirstThenSecond) {
  D3DXMATRIX scale, move, both;
  D3DXMatrixScaling(&scale, 2, 2, 2);
  D3DXMatrixTranslation(&move, 10, 0, 0);
  // (1, 1, 1) scaled by 2 gives (2, 2, 2); moved by (10, 0, 0) it gives (12, 2, 2).
  D3DXMatrixMultiply(&both, &scale, &move);  // scale first, then move
  D3DXVECTOR3 p(1, 1, 1), out;
  D3DXVec3TransformCoord(&out, &p, &both);
  EXPECT_EQ(out, D3DXVECTOR3(12, 2, 2));
  EXPECT_EQ(both, scale * move);
  // Aliasing the output with an input is allowed.
  D3DXMatrixMultiply(&scale, &scale, &move);
  EXPECT_EQ(scale, both);
}

TEST(D3dxMath, InverseTransposeAndSingular) {
  D3DXMATRIX a, b, m, inv, product, identity;
  D3DXMatrixRotationX(&a, 0.7f);
  D3DXMatrixTranslation(&b, 3, -2, 5);
  m = a * b;
  // The first row of a·b is (1, 0, 0, 0), so doubling _11 doubles that row and raises the
  // determinant from 1 to 2.
  m._11 *= 2.0f;
  float det = 0;
  ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
  EXPECT_NEAR(det, 2.0f, 1e-5);
  D3DXMatrixMultiply(&product, &m, &inv);
  ExpectMatrixNear(product, *D3DXMatrixIdentity(&identity));

  D3DXMATRIX singular;
  D3DXMatrixScaling(&singular, 1, 0, 1);
  // Passing a null determinant pointer is allowed; a singular input returns null and leaves the
  // output as it was.
  D3DXMATRIX untouched = b;
  EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
  EXPECT_EQ(untouched, b);

  D3DXMATRIX t;
  // Transposing moves the translation row (3, −2, 5) into the fourth column.
  D3DXMatrixTranspose(&t, &b);
  EXPECT_EQ(t._14, 3.0f);
  EXPECT_EQ(t._24, -2.0f);
  EXPECT_EQ(t._41, 0.0f);
}

TEST(D3dxMath, VectorHelpers) {
  const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0);
  D3DXVECTOR3 z;
  D3DXVec3Cross(&z, &x, &y);
  EXPECT_EQ(z, D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(D3DXVec3Dot(&x, &y), 0.0f);
  const D3DXVECTOR3 v(3, 0, 4);
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, &v);
  EXPECT_NEAR(n.x, 0.6f, 1e-6);
  EXPECT_NEAR(n.z, 0.8f, 1e-6);
  const D3DXVECTOR3 zero;
  // A zero-length vector normalizes to zero.
  D3DXVec3Normalize(&n, &zero);
  EXPECT_EQ(n, D3DXVECTOR3(0, 0, 0));

  // Normals ignore translation.
  D3DXMATRIX move;
  D3DXMatrixTranslation(&move, 5, 5, 5);
  // Only the upper 3×3 applies to normals, so the translation row has no effect.
  D3DXVec3TransformNormal(&n, &x, &move);
  EXPECT_EQ(n, x);
}

}  // namespace
