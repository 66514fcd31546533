/*
 * Pins the preview's matrices to numbers: the entries and depth range of the projection, the signs
 * of the rotations, and Inverse on camera views and on a singular matrix. Vectors are rows, so a
 * product applies its left factor first and the translation sits in row 3. Tolerances stand where
 * rounding may show.
 */
#include "preview/Matrix.h"

#include <gtest/gtest.h>

#include "preview/Camera.h"

namespace kn {
namespace {

void ExpectNear(const Matrix4& actual, const Matrix4& expected, float tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << ", column " << c;
}

TEST(PerspectiveFovLH, PreviewProjectionEntries) {
  const Matrix4 p = PerspectiveFovLH(0.7853982f, 1, 1, 100);
  Matrix4 expected;
  expected.m[0][0] = 2.41421342f;  // cot(pi / 8)
  expected.m[1][1] = 2.41421342f;
  expected.m[2][2] = 1.01010096f;  // 100 / 99
  expected.m[2][3] = 1;
  expected.m[3][2] = -1.01010096f;  // -1 x 100 / 99
  EXPECT_EQ(p, expected);

  // The client area's aspect divides x only.
  const Matrix4 wide = PreviewProjection(400, 200);
  EXPECT_FLOAT_EQ(wide.m[0][0], 2.41421342f / 2);
  EXPECT_FLOAT_EQ(wide.m[1][1], 2.41421342f);
}

TEST(PerspectiveFovLH, DepthRunsFromZeroAtNearToOneAtFar) {
  const Matrix4 p = PerspectiveFovLH(0.7853982f, 1.5f, 1, 100);
  for (float z : {1.0f, 100.0f}) {
    // Row vector (0, 0, z, 1) times P: depth z' / w'.
    const float depth = (z * p.m[2][2] + p.m[3][2]) / (z * p.m[2][3]);
    // At z = 1 the two terms cancel, giving 0 / 1; at z = 100 it is (101.0101 - 1.0101) / 100 = 1.
    EXPECT_NEAR(depth, z == 1 ? 0 : 1, 1e-6f);
  }
}

TEST(Matrix, RowVectorsAndTheRotationsSigns) {
  // The last row translates a row vector; Rz(pi/2) turns +x into +y, Rx(pi/2) +y into +z.
  const Matrix4 m = Multiply(RotationZ(1.5707964f), Translation(1, 2, 3));
  EXPECT_NEAR(m.m[0][1], 1, 1e-6f);
  EXPECT_NEAR(m.m[1][0], -1, 1e-6f);
  // With the factors swapped the translation would be turned too, and row 3 would start -2, 1, 3.
  EXPECT_EQ(m.m[3][0], 1);
  EXPECT_EQ(m.m[3][2], 3);
  EXPECT_NEAR(RotationX(1.5707964f).m[1][2], 1, 1e-6f);
  EXPECT_NEAR(RotationX(1.5707964f).m[2][1], -1, 1e-6f);
}

TEST(Inverse, UndoesEveryCamerasView) {
  const Camera cameras[] = {{}, {0.5f, -2.0f, 30, 4, -7}, {-3.1415927f, -3.1415927f, -10, 0, 0}, {2, 1, 0, 1, 1}};
  for (const Camera& camera : cameras) {
    SCOPED_TRACE(camera.distance);
    const Matrix4 view = ViewMatrix(camera);
    // Starts as the wrong answer, so that only a write by Inverse can make the check below pass.
    bool ok = false;
    ExpectNear(Multiply(Inverse(view, &ok), view), Identity4(), 1e-5f);
    EXPECT_TRUE(ok);
  }
}

TEST(Inverse, SingularMatrixGivesIdentityAndSaysSo) {
  Matrix4 flat = Identity4();
  // Row 2 is now all zeros, so the determinant is 0.
  flat.m[2][2] = 0;
  bool ok = true;
  EXPECT_EQ(Inverse(flat, &ok), Identity4());
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace kn
