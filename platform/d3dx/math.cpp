// Matrix and vector helpers (see math.h): plain float arithmetic, no hidden state.
// Depends on: platform/d3dx/math.h.
#include "platform/d3dx/math.h"

#include <cmath>

// Arguments fill the matrix row by row: i / 4 picks the row and i % 4 the column, so m12 lands in
// m[0][1].
D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : D3DMATRIX{} {
  const float values[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = values[i];
}

// The product is this matrix followed by other, in the row-vector convention where a point is
// multiplied on the left.
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
  D3DXMATRIX out;
  D3DXMatrixMultiply(&out, this, &other);
  return out;
}

// Passing this as both output and input works because D3DXMatrixMultiply builds the result in a
// temporary before writing it out.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
  D3DXMatrixMultiply(this, this, &other);
  return *this;
}

// Exact float comparison with no tolerance, so values that differ only by rounding compare
// unequal.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (m[r][c] != other.m[r][c]) return false;
  return true;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  *out = D3DXMATRIX();
  out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
  return out;
}

// The offset goes in the bottom row because points are row vectors with an implied w of 1, so p *
// M adds x, y and z.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  D3DXMatrixIdentity(out);
  out->_41 = x;
  out->_42 = y;
  out->_43 = z;
  return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  *out = D3DXMATRIX();
  out->_11 = sx;
  out->_22 = sy;
  out->_33 = sz;
  out->_44 = 1.0f;
  return out;
}

// Row 2 becomes (0, c, s); at a quarter turn the y axis (0, 1, 0) maps to (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(out);
  out->_22 = c;
  out->_23 = s;
  out->_32 = -s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(out);
  out->_11 = c;
  out->_13 = -s;
  out->_31 = s;
  out->_33 = c;
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  D3DXMatrixIdentity(out);
  out->_11 = c;
  out->_12 = s;
  out->_21 = -s;
  out->_22 = c;
  return out;
}

// Width and height span the view volume at the near plane. Depth maps zn to 0 and zf to 1 after
// the divide by w = z: at z = zn the result is zn*zf/(zf-zn) - zn*zf/(zf-zn) = 0.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float width, float height, float zn, float zf) {
  *out = D3DXMATRIX();
  out->_11 = 2.0f * zn / width;
  out->_22 = 2.0f * zn / height;
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = zn * zf / (zn - zf);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  // ys is the cotangent of half the vertical field of view; fovy = pi/2 gives ys = 1, and with
  // aspect 2 gives xs = 0.5.
  const float ys = 1.0f / std::tan(fovy / 2.0f);
  const float xs = ys / aspect;
  *out = D3DXMATRIX();
  out->_11 = xs;
  out->_22 = ys;
  out->_33 = zf / (zf - zn);
  out->_34 = 1.0f;
  out->_43 = -zn * zf / (zf - zn);
  return out;
}

// Builds the view axes (forward z, right x = up cross z, up y = z cross x) and stores them as
// columns. The bottom row moves the eye to the origin.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  D3DXVECTOR3 z = *at - *eye;
  D3DXVec3Normalize(&z, &z);
  D3DXVECTOR3 x;
  D3DXVec3Cross(&x, up, &z);
  // An up vector parallel to the view direction gives a zero cross product, so a fallback axis
  // replaces it.
  if (D3DXVec3Length(&x) < 1e-6f) {
    // Up along the view direction: use whichever world axis is least aligned with it.
    const D3DXVECTOR3 fallback = std::fabs(z.y) < 0.9f ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(0, 0, -1);
    D3DXVec3Cross(&x, &fallback, &z);
  }
  D3DXVec3Normalize(&x, &x);
  D3DXVECTOR3 y;
  D3DXVec3Cross(&y, &z, &x);
  *out = D3DXMATRIX(x.x, y.x, z.x, 0,  //
                    x.y, y.y, z.y, 0,  //
                    x.z, y.z, z.z, 0,  //
                    -D3DXVec3Dot(&x, eye), -D3DXVec3Dot(&y, eye), -D3DXVec3Dot(&z, eye), 1);
  return out;
}

// The temporary r lets out be the same matrix as a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

// The matrix is augmented with the identity and reduced until the left half is the identity. The
// determinant is the product of the pivots, negated once per row swap.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m->m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  double det = 1.0;
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // Only an exactly zero pivot counts as singular; out and determinant are then left unwritten
    // and null is returned.
    if (a[pivot][col] == 0.0) return nullptr;
    if (pivot != col) {
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
      det = -det;
    }
    const double p = a[col][col];
    det *= p;
    for (int j = 0; j < 8; ++j) a[col][j] /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      const double f = a[r][col];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[col][j];
    }
  }
  if (determinant) *determinant = static_cast<float>(det);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(a[i][j + 4]);
  return out;
}

// A zero-length vector normalises to the zero vector instead of dividing by zero.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  const float length = D3DXVec3Length(v);
  *out = length > 0.0f ? D3DXVECTOR3(v->x / length, v->y / length, v->z / length) : D3DXVECTOR3();
  return out;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
  *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
  return out;
}

float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3Dot(v, v)); }

// The point is taken with w = 1, and the full four-component result is kept without dividing.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR3 p = *v;
  *out = D3DXVECTOR4(p.x * m->_11 + p.y * m->_21 + p.z * m->_31 + m->_41,
                     p.x * m->_12 + p.y * m->_22 + p.z * m->_32 + m->_42,
                     p.x * m->_13 + p.y * m->_23 + p.z * m->_33 + m->_43,
                     p.x * m->_14 + p.y * m->_24 + p.z * m->_34 + m->_44);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, v, m);
  // A w of zero yields the zero vector rather than infinities.
  const float inv = r.w != 0.0f ? 1.0f / r.w : 0.0f;
  *out = D3DXVECTOR3(r.x * inv, r.y * inv, r.z * inv);
  return out;
}

// The bottom row is ignored, so translation does not apply; this suits directions such as normals.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  const D3DXVECTOR3 p = *v;
  *out = D3DXVECTOR3(p.x * m->_11 + p.y * m->_21 + p.z * m->_31, p.x * m->_12 + p.y * m->_22 + p.z * m->_32,
                     p.x * m->_13 + p.y * m->_23 + p.z * m->_33);
  return out;
}
