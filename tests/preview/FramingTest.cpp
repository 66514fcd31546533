#include "preview/Framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "dsres/AspectMesh.h"
#include "preview/PreviewFixtures.h"

namespace kn {
namespace {

struct Picture {
  float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;  // normalised device coordinates
  float nearest = 1e30f;                                   // least clip w
};

// Where the box's corners land, through the same matrices the frame is drawn with.
Picture Project(const Camera& camera, const Box& box, int width, int height) {
  const Matrix4 m = Multiply(ViewMatrix(camera), PreviewProjection(width, height));
  Picture picture;
  for (int i = 0; i < 8; ++i) {
    const float p[4] = {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                        (i & 4) ? box.max.z : box.min.z, 1};
    float clip[4] = {};
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) clip[c] += p[r] * m.m[r][c];
    picture.nearest = std::min(picture.nearest, clip[3]);
    picture.x0 = std::min(picture.x0, clip[0] / clip[3]);
    picture.x1 = std::max(picture.x1, clip[0] / clip[3]);
    picture.y0 = std::min(picture.y0, clip[1] / clip[3]);
    picture.y1 = std::max(picture.y1, clip[1] / clip[3]);
  }
  return picture;
}

struct Preview {
  const char* name;
  int width, height;
};

struct Aim {
  const char* name;
  Camera camera;
};

TEST(FrameBox, EveryCornerInsideTheMarginAndTheLargestSideFillsTheView) {
  const std::array<Box, 7> boxes{{
      {{-0.2f, -0.3f, 0}, {0.2f, 0.3f, 0.5f}},        // a small placeable
      {{-6, -6, 0}, {6, 6, 0.01f}},                  // one cell, flat
      {{-144, -12, -2}, {0, 12, 3}},                 // a long chain of nodes
      {{10, 200, 0}, {34, 212, 8}},                  // far from the origin
      {{-1, -1, 0}, {1, 1, 30}},                     // a tall post
      {{-60, -60, -40}, {60, 60, 40}},               // a large cube
      {{5, -3, 4}, {5, 3, 4}},                       // flat in x, above the ground
  }};
  const Preview previews[] = {{"wide", 800, 600}, {"tall", 300, 900}, {"letterbox", 1600, 400}, {"square", 500, 500}};
  const Aim aims[] = {{"start", StartCamera()},
                      {"straight down", Camera{}},
                      {"turned and low", Camera{0.7f, -1.9f, 20, 3, 4}},
                      {"seen from below", Camera{-2.0f, -0.6f, 5, 0, 0}}};
  for (const Preview& preview : previews)
    for (const Aim& aim : aims)
      for (std::size_t b = 0; b < boxes.size(); ++b) {
        SCOPED_TRACE(std::string(preview.name) + ", " + aim.name + ", box " + std::to_string(b));
        const Camera framed = FrameBox(aim.camera, boxes[b], preview.width, preview.height);
        EXPECT_EQ(framed.yaw, aim.camera.yaw);
        EXPECT_EQ(framed.pitch, aim.camera.pitch);
        const Picture p = Project(framed, boxes[b], preview.width, preview.height);
        EXPECT_GE(p.nearest, 2.0f);
        EXPECT_GE(p.x0, -kFrameFill - 1e-4f);
        EXPECT_LE(p.x1, kFrameFill + 1e-4f);
        EXPECT_GE(p.y0, -kFrameFill - 1e-4f);
        EXPECT_LE(p.y1, kFrameFill + 1e-4f);
        // Only where the camera had to stop at the nearest distance it
        // frames from (a small box, or one seen end-on) does it stay smaller.
        if (p.nearest > 2.51f) {
          EXPECT_GE(std::max(p.x1 - p.x0, p.y1 - p.y0), 2 * 0.7f) << p.nearest << " " << p.x0 << " " << p.x1 << " " << p.y0 << " " << p.y1;
        }
        EXPECT_TRUE(BoxInView(framed, boxes[b], preview.width, preview.height));
        EXPECT_TRUE(BoxInView(framed, boxes[b], preview.width, preview.height, kFrameFill + 1e-4f));
      }
}

TEST(FrameBox, NothingToFrameOrNoPreviewChangesNothing) {
  const Camera camera{0.3f, -2.5f, 17, 1, 2};
  for (auto [box, width, height] : {std::tuple{Box{}, 800, 600}, std::tuple{Box{{0, 0, 0}, {1, 1, 1}}, 0, 600},
                                    std::tuple{Box{{0, 0, 0}, {1, 1, 1}}, 800, 0}}) {
    const Camera framed = FrameBox(camera, box, width, height);
    EXPECT_EQ(framed.distance, 17);
    EXPECT_EQ(framed.targetX, 1);
    EXPECT_EQ(framed.targetY, 2);
  }
}

TEST(KeepInView, LeavesTheCameraWhileTheBoxIsInViewAndFramesOtherwise) {
  const Box cell{{-6, -6, 0}, {6, 6, 0.01f}};
  const Camera far{-3.1415927f, -2.4f, 60, 0, 0};
  const Camera kept = KeepInView(far, cell, 800, 600);
  EXPECT_EQ(kept.distance, 60);
  EXPECT_EQ(kept.targetX, 0);
  EXPECT_EQ(kept.targetY, 0);

  const Box aside{{40, 0, 0}, {52, 12, 1}};  // off to one side
  EXPECT_FALSE(BoxInView(far, aside, 800, 600));
  const Camera moved = KeepInView(far, aside, 800, 600);
  EXPECT_TRUE(BoxInView(moved, aside, 800, 600));
  EXPECT_NE(moved.targetX, 0);

  const Camera behind{-3.1415927f, -3.1415927f, 3, 0, 0};  // the box's top is behind the eye
  EXPECT_FALSE(BoxInView(behind, {{-1, -1, 0}, {1, 1, 10}}, 800, 600));
}

TEST(StartCamera, TiltedHalfwayFromStraightDownLookingTowardsPlusY) {
  const Matrix4 view = ViewMatrix(StartCamera());
  // The view axis in display space is the third column of the turn.
  EXPECT_NEAR(view.m[0][2], 0, 1e-6f);
  EXPECT_NEAR(view.m[1][2], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(view.m[2][2], -std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(StartCamera().yaw, Camera{}.yaw);
}

TEST(WheelZoom, EachNotchTimesNineTenthsWithinItsLimits) {
  Camera camera;
  WheelZoom(camera, 120);
  EXPECT_FLOAT_EQ(camera.distance, 18);
  WheelZoom(camera, -120);
  EXPECT_FLOAT_EQ(camera.distance, 20);
  WheelZoom(camera, 240);
  EXPECT_FLOAT_EQ(camera.distance, 16.2f);
  WheelZoom(camera, 60);  // half a notch, as a fine wheel sends
  EXPECT_FLOAT_EQ(camera.distance, 16.2f * std::sqrt(0.9f));
  for (int i = 0; i < 100; ++i) WheelZoom(camera, 120);
  EXPECT_EQ(camera.distance, kMinWheelDistance);
  for (int i = 0; i < 100; ++i) WheelZoom(camera, -120);
  EXPECT_EQ(camera.distance, kMaxWheelDistance);
  camera.distance = -10;  // right-dragged through the centre: the wheel brings it back
  WheelZoom(camera, -120);
  EXPECT_EQ(camera.distance, kMinWheelDistance);
}

TEST(FarPlaneFor, TheUsualHundredUntilTheCameraIsFurtherOut) {
  EXPECT_EQ(FarPlaneFor(Camera{}), 100);
  Camera far;
  far.distance = 150;
  EXPECT_EQ(FarPlaneFor(far), 450);
}

TEST(DisplayBoxes, NodesMirroredInXAspectsScaledAndOffset) {
  auto node = test::TriangleNode({{test::Flat(0, 0, 0)}}, {10, 5, 1});
  const Box nodeBox = NodeDisplayBox(*node);
  EXPECT_EQ(nodeBox.min, (Vec3{-11, 4, 1}));
  EXPECT_EQ(nodeBox.max, (Vec3{-9, 6, 1}));

  AspectMesh aspect;
  aspect.subMeshes.resize(2);
  aspect.subMeshes[1].positions = {{-1, 0, 0}, {1, 2, 3}};
  aspect.subMeshes[1].weightedCorners = {{{0, -2, 0}, 0, 0}};
  aspect.scale = 2;
  aspect.offset = {1, 1, 1};
  const Box aspectBox = AspectDisplayBox(aspect);
  EXPECT_EQ(aspectBox.min, (Vec3{-1, -3, 1}));
  EXPECT_EQ(aspectBox.max, (Vec3{3, 5, 7}));

  SceneList scene;
  AppendToScene(scene, BuildNodeParts(node, 0, nullptr));
  EXPECT_TRUE(IsEmpty(SceneDisplayBox(SceneList{})));
  const Box sceneBox = SceneDisplayBox(scene);
  EXPECT_EQ(sceneBox.min, nodeBox.min);
  EXPECT_EQ(sceneBox.max, nodeBox.max);
  ReleaseScene(scene);
}

}  // namespace
}  // namespace kn
