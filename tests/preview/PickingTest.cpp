#include "preview/Picking.h"

#include <gtest/gtest.h>

#include <cmath>

#include "preview/Camera.h"
#include "preview/Framing.h"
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

// The start camera moved out to distance 60: 10 pixels off the centre of a
// 200 x 200 area are 2.485 node units, +x right and +y up.
TEST(CellAt, NamesTheCellOfTheGroundUnderThePixelAndNothingOffTheGrid) {
  Camera camera;
  camera.distance = 60;
  const Matrix4 projection = PreviewProjection(200, 200);
  const Matrix4 view = ViewMatrix(camera);
  CellGrid grid;
  grid.box.min = {-10, -6, 0};
  grid.box.max = {14, 18, 5};
  grid.columns = 2;
  grid.rows = 2;
  struct Row {
    const char* what;
    int x, y;
    std::optional<std::array<int, 2>> cell;
  };
  const Row rows[] = {
      {"centre: (0, 0)", 100, 100, std::array{0, 0}},
      {"right of the centre: (9.9, 0)", 140, 100, std::array{1, 0}},
      {"up and right: (7.5, 7.5)", 130, 70, std::array{1, 1}},
      {"below the least row: (-7.5, -7.5)", 70, 130, std::nullopt},
      {"left of the grid: (-12.4, 0)", 50, 100, std::nullopt},
      {"right of the grid: (17.4, 0)", 170, 100, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(CellAt(grid, SceneList{}, projection, view, 200, 200, row.x, row.y), row.cell);
  }
  EXPECT_FALSE(CellAt(grid, SceneList{}, projection, view, 0, 200, 100, 100));  // a zero-sized area
  EXPECT_FALSE(CellAt(CellGrid{grid.box, 0, 0}, SceneList{}, projection, view, 200, 200, 100, 100));  // no cells
}

// The pixel of a 200 x 200 client area that shows a point of node space.
std::array<int, 2> PixelOf(Vec3 point, const Matrix4& projection, const Matrix4& view) {
  const Matrix4 both = Multiply(view, projection);
  const float v[4] = {-point.x, point.y, point.z, 1};  // the node world transform mirrors x
  float clip[4] = {};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) clip[c] += v[r] * both.m[std::size_t(r)][std::size_t(c)];
  return {static_cast<int>(std::lround((clip[0] / clip[3] + 1) * 100)),
          static_cast<int>(std::lround((1 - clip[1] / clip[3]) * 100))};
}

// A block 8 units high over cell (0, 0) of a 2 x 2 grid, seen from the
// window's start view (45 degrees from straight down, towards +y) at
// distance 60: the cell named is the one of the ground shown under the
// cursor, the block's top where it is in the way, the ground elsewhere.
TEST(CellAt, NamesTheCellOfTheRaisedGroundUnderThePixelNotTheOneBehindIt) {
  Camera camera = StartCamera();
  camera.distance = 60;
  const Matrix4 projection = PreviewProjection(200, 200);
  const Matrix4 view = ViewMatrix(camera);
  CellGrid grid;  // cells from x = -10 and y = -6, 12 units each
  grid.box.min = {-10, -6, 0};
  grid.box.max = {14, 18, 8};
  grid.columns = 2;
  grid.rows = 2;
  SceneList scene;
  AppendToScene(scene, BuildNodeParts(TriangleNode({{{Vec3{-8, -4, 8}, Vec3{0, -4, 8}, Vec3{0, 4, 8}},
                                                      {Vec3{-8, -4, 8}, Vec3{0, 4, 8}, Vec3{-8, 4, 8}}}}),
                                      0));
  struct Row {
    const char* what;
    Vec3 aimed;  // the point shown under the cursor
    std::optional<std::array<int, 2>> cell;
    std::optional<std::array<int, 2>> groundCell;  // by the ground plane alone
  };
  const Row rows[] = {
      {"the block's top", {-4, 0, 8}, std::array{0, 0}, std::array{0, 1}},
      {"its top at the cell's far edge", {-4, 3, 8}, std::array{0, 0}, std::array{0, 1}},
      {"the ground beside it", {8, 0, 0}, std::array{1, 0}, std::array{1, 0}},
      {"the ground seen over it", {-4, 17, 0}, std::array{0, 1}, std::array{0, 1}},
      {"the ground off the grid", {20, 0, 0}, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto [x, y] = PixelOf(row.aimed, projection, view);
    ASSERT_TRUE(x > 0 && x < 200 && y > 0 && y < 200) << x << "," << y;
    EXPECT_EQ(CellAt(grid, scene, projection, view, 200, 200, x, y), row.cell);
    EXPECT_EQ(CellAt(grid, SceneList{}, projection, view, 200, 200, x, y), row.groundCell);
    const std::optional<Vec3> shown = SurfacePointAt(scene, projection, view, 200, 200, x, y);
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->z, row.aimed.z, 0.01f);
    EXPECT_NEAR(shown->y, row.aimed.y, 0.5f);
  }
}

TEST(SurfacePointAt, TakesTheNearestFaceAlongTheRayAndFallsBackToTheGround) {
  const Matrix4 projection = PreviewProjection(200, 200);
  const Matrix4 view = ViewMatrix(Camera{});  // straight down from height 20
  // Along the ray the upper face is nearer, though its first corner lies
  // farther from the eye than the lower face's (which PickFace would pick).
  SceneList scene;
  AppendToScene(scene, BuildNodeParts(TriangleNode({{Flat(0, 0, 0)}}), 0));
  AppendToScene(scene, BuildNodeParts(TriangleNode({{{Vec3{-15, -1, 5}, Vec3{15, -1, 5}, Vec3{0, 3, 5}}}}), 0));
  const std::optional<Vec3> top = SurfacePointAt(scene, projection, view, 200, 200, 100, 100);
  ASSERT_TRUE(top);
  EXPECT_NEAR(top->z, 5, 1e-4f);
  // Placed and turned nodes are met where they are shown.
  scene.clear();
  auto turned = TriangleNode({{Flat(4.14f, 0, 0)}}, {0, 0, 4});
  turned->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // x turns into y: the face lies around (0, 4.14, 4)
  AppendToScene(scene, BuildNodeParts(turned, 0));
  const std::optional<Vec3> onTurned = SurfacePointAt(scene, projection, view, 200, 200, 100, 38);
  ASSERT_TRUE(onTurned);
  EXPECT_NEAR(onTurned->z, 4, 1e-4f);
  EXPECT_NEAR(onTurned->y, 4.14f, 0.05f);
  // No face under the pixel, or an empty scene: the ground's point.
  const SceneList empty;
  for (const SceneList* none : {static_cast<const SceneList*>(&scene), &empty}) {
    const std::optional<Vec3> ground = SurfacePointAt(*none, projection, view, 200, 200, 150, 50);
    ASSERT_TRUE(ground);
    EXPECT_EQ(ground->z, 0);
    EXPECT_NEAR(ground->x, 4.142f, 0.01f);
  }
  EXPECT_FALSE(SurfacePointAt(scene, projection, view, 0, 200, 100, 100));  // a zero-sized area
}

TEST(GroundPointAt, MeetsTheGroundAheadOfTheEyeOnly) {
  const Matrix4 projection = PreviewProjection(200, 200);
  // The start camera: straight down from height 20.
  const auto below = GroundPointAt(projection, ViewMatrix(Camera{}), 200, 200, 150, 50);
  ASSERT_TRUE(below);
  EXPECT_NEAR(below->x, 4.142f, 0.01f);
  EXPECT_NEAR(below->y, 4.142f, 0.01f);
  EXPECT_EQ(below->z, 0);
  // Tilted up until the top of the view looks above the horizon: the top row
  // of pixels meets no ground (only behind the eye), the bottom row does.
  Camera tilted;
  tilted.pitch = -3.1415927f * 0.6f;
  const Matrix4 view = ViewMatrix(tilted);
  const auto top = GroundPointAt(projection, view, 200, 200, 100, 0);
  const auto bottom = GroundPointAt(projection, view, 200, 200, 100, 199);
  EXPECT_FALSE(top);
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->z, 0);
}

}  // namespace
}  // namespace kn
