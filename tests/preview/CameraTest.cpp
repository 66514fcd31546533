#include "preview/Camera.h"

#include <gtest/gtest.h>

#include <array>

namespace kn {
namespace {

// Camera fields in order: yaw, pitch, distance, targetX, targetY.
void ExpectCamera(const Camera& actual, const Camera& expected) {
  EXPECT_EQ(actual.yaw, expected.yaw);
  EXPECT_EQ(actual.pitch, expected.pitch);
  EXPECT_EQ(actual.distance, expected.distance);
  EXPECT_EQ(actual.targetX, expected.targetX);
  EXPECT_EQ(actual.targetY, expected.targetY);
}

constexpr float kMinusPi = -3.1415927f;

TEST(Camera, StartAndResetValues) {
  ExpectCamera(Camera{}, {kMinusPi, kMinusPi, 20, 0, 0});
  Camera moved{1, 2, 3, 4, 5};
  ResetCamera(moved);
  ExpectCamera(moved, {kMinusPi, kMinusPi, 30, 0, 0});  // 30, not the start value 20
}

struct DragRow {
  const char* what;
  Camera before;
  int count, dx, dy;
  Camera after;  // exact single-precision results
};

TEST(CameraDrag, EachCountToTheExactFloat) {
  const Camera start;
  const DragRow rows[] = {
      {"orbit at 0.4 degrees a pixel", start, 3, 10, -5, {-3.21140599f, -3.10668612f, 20, 0, 0}},
      {"pan from the start", start, 1, 10, 5, {kMinusPi, kMinusPi, 20, -0.400000006f, -0.200000048f}},
      {"pan turned by the yaw", {0.5f, 0, 30, 1.5f, -2}, 1, -7, 3, {0.5f, 0, 30, 1.21771193f, -1.64067638f}},
      {"zoom out by 10 pixels", start, 2, 99, 10, {kMinusPi, kMinusPi, 21, 0, 0}},
      {"zoom through the centre", start, 2, 0, -300, {kMinusPi, kMinusPi, -10, 0, 0}},
      {"no button", start, 0, 10, 10, start},
      {"middle and right", start, 5, 10, 10, start},
      {"four presses", start, 4, 10, 10, start},
  };
  for (const DragRow& row : rows) {
    SCOPED_TRACE(row.what);
    Camera camera = row.before;
    CameraDrag(camera, row.count, row.dx, row.dy);
    ExpectCamera(camera, row.after);
  }
}

// Where a node-space point lands in view space with the start camera: the
// node world transform mirrors x.
TEST(ViewMatrix, StartCameraLooksDownWithNodeAxesUprightOnScreen) {
  const Matrix4 view = ViewMatrix(Camera{});
  auto toView = [&](float x, float y, float z) {
    const float p[4] = {-x, y, z, 1};
    float out[3] = {};
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 4; ++r)
        out[c] += p[r] * view.m[r][c];
    return std::array<float, 3>{out[0], out[1], out[2]};
  };
  const auto origin = toView(0, 0, 0);
  EXPECT_NEAR(origin[0], 0, 1e-5f);
  EXPECT_NEAR(origin[1], 0, 1e-5f);
  EXPECT_NEAR(origin[2], 20, 1e-5f);  // the eye is 20 away, looking along +z
  EXPECT_NEAR(toView(1, 0, 0)[0], 1, 1e-5f);   // +x right
  EXPECT_NEAR(toView(0, 1, 0)[1], 1, 1e-5f);   // +y up
  EXPECT_NEAR(toView(0, 0, 1)[2], 19, 1e-5f);  // higher z nearer the eye
}

TEST(ViewMatrix, UnturnedCameraIsOneTranslation) {
  EXPECT_EQ(ViewMatrix(Camera{0, 0, 20, 3, -4}), Translation(3, -4, 20));
}

}  // namespace
}  // namespace kn
