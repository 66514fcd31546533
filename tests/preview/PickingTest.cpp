#include "preview/Picking.h"

#include <gtest/gtest.h>

#include <cmath>

#include "preview/Camera.h"
#include "preview/PreviewFixtures.h"

namespace kn {
namespace {

using test::Flat;
using test::TriangleNode;

constexpr float kMiss = 1e10f;

struct RayRow {
  const char* what;
  Vec3 o, d, c0, c1, c2;
  float distance;
};

TEST(RayTriangleDistance, FrontHitsRankByTheFirstCorner) {
  const Vec3 eye{0, 0, 20}, down{0, 0, -1};
  const RayRow rows[] = {
      {"front face, straight down", eye, down, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0}, std::sqrt(402.0f)},
      {"the length of the direction does not matter", eye, {0, 0, -7}, {-1, -1, 0}, {1, -1, 0}, {0, 1, 0},
       std::sqrt(402.0f)},
      {"slanted ray, first corner far off", {0, 0, 0}, {1, 0, -1}, {-9, -1, -5}, {20, -1, -5}, {-9, 1, -5},
       std::sqrt(81.0f + 1 + 25)},
      {"through a corner", eye, down, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 20},
      {"back face", eye, down, {-1, -1, 0}, {0, 1, 0}, {1, -1, 0}, kMiss},
      {"edge-on", eye, down, {0, -1, -1}, {0, 1, -1}, {0, 0, 1}, kMiss},
      {"beside the triangle", eye, down, {2, 2, 0}, {4, 2, 0}, {3, 4, 0}, kMiss},
      {"behind the eye", eye, down, {-1, -1, 30}, {1, -1, 30}, {0, 1, 30}, kMiss},
      {"degenerate", eye, down, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, kMiss},
  };
  for (const RayRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FLOAT_EQ(RayTriangleDistance(row.o, row.d, row.c0, row.c1, row.c2), row.distance);
  }
}

// The start camera over a 200 x 200 client area: node space is seen from
// above with +x right and +y up; the eye is at (0, 0, 20).
class Picking : public ::testing::Test {
protected:
  std::optional<FacePick> Pick(int x, int y, int width = 200, int height = 200) const {
    return PickFace(scene, PreviewProjection(200, 200), ViewMatrix(Camera{}), width, height, x, y);
  }
  void Add(std::shared_ptr<NodeMesh> mesh) { AppendToScene(scene, BuildNodeParts(std::move(mesh), 0)); }
  SceneList scene;
};

TEST_F(Picking, CentreClickHitsTheFaceBelowAndNamesGroupAndFace) {
  auto node = TriangleNode({{Flat(10, 10, 0)}, {Flat(30, 0, 0), Flat(0, 0, 0)}});
  Add(node);
  const auto hit = Pick(100, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->mesh, node.get());
  EXPECT_EQ(hit->group, 1);
  EXPECT_EQ(hit->face, 1);
}

TEST_F(Picking, NodeSpaceXIsRightOnTheScreenAndThePlacementCounts) {
  // Click (150, 50) looks through node-space (4.14, 4.14) at height 0.
  auto moved = TriangleNode({{Flat(0, 4.14f, 0)}}, {4.14f, 0, 0});
  auto turned = TriangleNode({{Flat(4.14f, 0, 0)}});
  turned->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // x turns into y
  Add(moved);
  Add(turned);
  const auto right = Pick(150, 50);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->mesh, moved.get());
  EXPECT_FALSE(Pick(50, 50));  // mirrored: nothing on the left
  // Turned: its triangle lies around (0, 4.14), straight above the centre.
  RemoveFromScene(scene, moved.get());
  EXPECT_FALSE(Pick(150, 50));
  const auto turnedHit = Pick(100, 50);
  ASSERT_TRUE(turnedHit);
  EXPECT_EQ(turnedHit->mesh, turned.get());
}

TEST_F(Picking, NearestFirstCornerWinsAndTiesKeepTheFirst) {
  // Along the ray the upper face is nearer, but its first corner lies far off
  // to the side; the lower face's first corner is nearer to the eye.
  auto far = TriangleNode({{{Vec3{-15, -1, 5}, Vec3{15, -1, 5}, Vec3{-15, 1, 5}}}});
  auto near = TriangleNode({{Flat(0, 0, 0)}});
  Add(far);
  Add(near);
  auto hit = Pick(100, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->mesh, near.get());

  // The same face twice: the earlier part of the list wins.
  scene.clear();
  auto first = TriangleNode({{Flat(0, 0, 0)}});
  auto second = TriangleNode({{Flat(0, 0, 0)}});
  Add(first);
  Add(second);
  hit = Pick(100, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->mesh, first.get());
}

TEST_F(Picking, FacesWithinTwoUnitsOfTheEyeAreSkipped) {
  // First corner exactly 2.0 from the eye (0, 0, 20): skipped; the face below is picked.
  auto close = TriangleNode({{{Vec3{0, 0, 18}, Vec3{1, 0, 18}, Vec3{0, 1, 18}}}});
  auto below = TriangleNode({{Flat(0, 0, 0)}});
  Add(close);
  Add(below);
  const auto hit = Pick(100, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->mesh, below.get());
}

TEST_F(Picking, MissesLeaveNothingPicked) {
  EXPECT_FALSE(Pick(100, 100));  // empty scene
  Add(TriangleNode({{Flat(0, 0, 0)}}));
  EXPECT_FALSE(Pick(0, 0));
  EXPECT_FALSE(Pick(100, 100, 0, 200));  // a client area of no width
  EXPECT_FALSE(Pick(100, 100, 200, 0));
  // Aspect parts are not picked.
  scene.insert(scene.begin(), BuildAspectParts(std::make_shared<AspectMesh>(), 0));
  EXPECT_TRUE(Pick(100, 100));
}

TEST_F(Picking, ReadsOnlyWhatTheGroupAndTheNodeHold) {
  auto node = test::OverclaimingNode();
  Add(node);
  // Group 1's triangle 1 names a corner past the group's vertices: never hit.
  node->position = {-3, -5, 0};
  EXPECT_FALSE(Pick(100, 100));
  node->position = {-6, -5, 0};
  auto hit = Pick(100, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->group, 1);
  EXPECT_EQ(hit->face, 2);
  // A group claiming more triangles than its index array holds stops at the array.
  node->groups[1].indexCount = 300;
  scene.clear();
  Add(node);
  node->position = {-15, -5, 0};
  hit = Pick(100, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->face, 5);
  node->position = {-18, -5, 0};
  EXPECT_FALSE(Pick(100, 100));
}

}  // namespace
}  // namespace kn
