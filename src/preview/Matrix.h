#pragma once
// 4 x 4 matrices of the preview: row-major, used with row vectors (p x M),
// translation in the last row. The textbook definitions, single precision.

#include <array>

namespace kn {

struct Matrix4 {
  std::array<std::array<float, 4>, 4> m{};  // m[row][column]
  friend bool operator==(const Matrix4&, const Matrix4&) = default;
};

Matrix4 Identity4();
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);  // a x b
// The identity, with ok set false, when the matrix is singular.
Matrix4 Inverse(const Matrix4& a, bool* ok = nullptr);
Matrix4 Translation(float x, float y, float z);
Matrix4 RotationX(float angle);
Matrix4 RotationZ(float angle);
// Left-handed perspective with depth 0 .. 1 at near .. far.
Matrix4 PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);

}  // namespace kn
