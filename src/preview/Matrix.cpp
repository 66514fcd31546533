#include "preview/Matrix.h"

#include <cmath>

namespace kn {

Matrix4 Identity4() {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    r.m[i][i] = 1;
  return r;
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

// By cofactors: the adjugate over the determinant.
Matrix4 Inverse(const Matrix4& a, bool* ok) {
  const auto& m = a.m;
  float inv[16];
  const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (det == 0 || !std::isfinite(det)) {
    if (ok)
      *ok = false;
    return Identity4();
  }
  const float k = 1 / det;
  inv[0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * k;
  inv[1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * k;
  inv[2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * k;
  inv[3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * k;
  inv[4] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * k;
  inv[5] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * k;
  inv[6] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * k;
  inv[7] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * k;
  inv[8] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * k;
  inv[9] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * k;
  inv[10] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * k;
  inv[11] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * k;
  inv[12] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * k;
  inv[13] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * k;
  inv[14] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * k;
  inv[15] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * k;
  if (ok)
    *ok = true;
  Matrix4 r;
  for (int i = 0; i < 16; ++i)
    r.m[i / 4][i % 4] = inv[i];
  return r;
}

Matrix4 Translation(float x, float y, float z) {
  Matrix4 r = Identity4();
  r.m[3] = {x, y, z, 1};
  return r;
}

Matrix4 RotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = Identity4();
  r.m[1] = {0, c, s, 0};
  r.m[2] = {0, -s, c, 0};
  return r;
}

Matrix4 RotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Matrix4 r = Identity4();
  r.m[0] = {c, s, 0, 0};
  r.m[1] = {-s, c, 0, 0};
  return r;
}

Matrix4 PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  const float yScale = 1 / std::tan(fovY / 2);
  const float xScale = yScale / aspect;
  Matrix4 r;
  r.m[0][0] = xScale;
  r.m[1][1] = yScale;
  r.m[2][2] = farZ / (farZ - nearZ);
  r.m[2][3] = 1;
  r.m[3][2] = -nearZ * farZ / (farZ - nearZ);
  return r;
}

}  // namespace kn
