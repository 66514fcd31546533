/*
 * Checks the arithmetic that lays a tile's nodes on a grid of 12-unit cells and joins nodes door
 * to door. UpdateTileExtent takes the box around the placed nodes, derives columns, rows and
 * origins from it, and carries the old corner heights over to the new grid; CellNumber, OpenSides
 * and CellCentre then work from those results. PlaceNodeAtDoor turns and moves a node with the
 * same row-vector matrices that the RotateVector and MultiplyTransposed tests pin down. Expected
 * values are small enough to follow by hand.
 */
#include "export/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/NodeMesh.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/SnoWriter.h"
#include "project/Project.h"

namespace kn {
namespace {

// A node whose header box runs from lo to hi, placed without rotation at position.
std::shared_ptr<NodeMesh> BoxNode(Vec3 lo, Vec3 hi, Vec3 position = {}) {
  // The triangle is there only to give the node a part to put in the scene; the extent comes from
  // the header box, not from vertices.
  auto mesh = std::make_shared<NodeMesh>();
  TextureGroup group;
  group.vertexCount = 3;
  group.indexCount = 3;
  group.indices = {0, 1, 2};
  mesh->groups.push_back(group);
  mesh->groups.push_back(group);  // a second part that must not count twice
  mesh->groupCount = 2;
  // As after ToNwnAxes: corner 1 carries the larger y.
  mesh->bounds1 = {lo.x, hi.y, lo.z};
  // The corners are opposite ends of the box, but neither is its minimum or maximum: bounds1 has
  // the larger y and bounds2 the smaller. Code under test has to compare them axis by axis.
  mesh->bounds2 = {hi.x, lo.y, hi.z};
  mesh->orientation = kIdentity3;
  mesh->position = position;
  return mesh;
}

SceneList SceneOf(std::vector<std::shared_ptr<NodeMesh>> meshes) {
  SceneList list;
  for (auto& mesh : meshes)
    AppendToScene(list, BuildNodeParts(mesh, 0));
  return list;
}

// An archive that could not be opened: it has nothing in it.
struct EmptyArchives {
  // Declared first because archive dereferences it and set is made from archive and shell. Tests
  // use EmptyArchives().set directly in a call; the temporary lives until that full expression
  // ends, which is long enough.
  std::unique_ptr<ResourceArchive> opened = OpenArchive("/nonexistent/terrain.dsres");
  ResourceArchive& archive = *opened;
  ScriptedShell shell;
  ArchiveSet set{archive, archive, shell};
};

void ExpectMat(const Mat3& actual, const Mat3& expected) {
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    // Compares with a tolerance of a few units in the last place, since products of matrices may
    // round; the trace adds the index of the element that differs.
    EXPECT_FLOAT_EQ(actual[i], expected[i]);
  }
}

TEST(RotateVector, RowVectorTimesMatrix) {
  const Mat3 m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(RotateVector({1, 0, 0}, m), (Vec3{1, 2, 3}));
  EXPECT_EQ(RotateVector({0, 1, 0}, m), (Vec3{4, 5, 6}));
  // Each component is the vector times a column: 1 + 4 + 14 = 19, 2 + 5 + 16 = 23 and 3 + 6 + 18 =
  // 27.
  EXPECT_EQ(RotateVector({1, 1, 2}, m), (Vec3{19, 23, 27}));
  // A quarter turn about z (row-vector convention): x goes to y.
  EXPECT_EQ(RotateVector({1, 0, 0}, Mat3{0, 1, 0, -1, 0, 0, 0, 0, 1}), (Vec3{0, 1, 0}));
}

TEST(MultiplyTransposed, IsTheTransposeOfTheProduct) {
  const Mat3 a = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Mat3 b = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  // A x B = {4 9 13, 13 21 28, 22 33 43}.
  EXPECT_EQ(MultiplyTransposed(a, b), (Mat3{4, 13, 22, 9, 21, 33, 13, 28, 43}));
  // With the identity as first factor the result is the plain transpose of the second.
  EXPECT_EQ(MultiplyTransposed(kIdentity3, a), (Mat3{1, 4, 7, 2, 5, 8, 3, 6, 9}));
}

TEST(Grid, CellNumbersOpenSidesAndCentres) {
  Tile tile;
  tile.columns = 3;
  tile.rows = 2;
  struct Row {
    int column, row, number, sides;
  };
  // Cells are numbered row by row, row x columns + column, so (1, 1) is 3 + 1 = 4. The side bits
  // are 1 for the first column, 2 for the last, 4 for row 0 and 8 for the last row; a middle cell
  // keeps only its row's bit.
  const Row rows[] = {{0, 0, 0, 1 | 4}, {1, 0, 1, 4}, {2, 0, 2, 2 | 4}, {0, 1, 3, 1 | 8}, {1, 1, 4, 8}, {2, 1, 5, 2 | 8}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(CellNumber(tile, row.column, row.row), row.number);
    EXPECT_EQ(OpenSides(tile, row.column, row.row), row.sides);
  }
  Tile single;
  single.columns = 1;
  single.rows = 1;
  // A lone cell is first and last in both directions: 1 + 2 + 4 + 8.
  EXPECT_EQ(OpenSides(single, 0, 0), 15);

  Box box;
  box.min = {-6.1f, 17.3f, 0};
  const Vec3 centre = CellCentre(box, 2, 1);
  // Computed as float(12i) + minX + 6 in single precision.
  EXPECT_EQ(centre.x, (24.0f + -6.1f) + 6.0f);
  // The comparison is exact, so the brackets must keep the order of the additions; another
  // grouping can round differently.
  EXPECT_EQ(centre.y, (12.0f + 17.3f) + 6.0f);
}

TEST(UpdateTileExtent, OneTwelveUnitNodeMakesOneOpenCell) {
  Tile tile;
  SceneList scene = SceneOf({BoxNode({-6, -6, -1}, {6, 6, 2})});
  const Box box = UpdateTileExtent(tile, &scene, EmptyArchives().set);
  EXPECT_EQ(box.min, (Vec3{-6, -6, -1}));
  EXPECT_EQ(box.max, (Vec3{6, 6, 2}));
  EXPECT_EQ(tile.columns, 1);
  EXPECT_EQ(tile.rows, 1);
  EXPECT_EQ(tile.originColumn, 0);
  EXPECT_EQ(tile.originRow, 0);
  // Heights belong to corners, not cells: (1 + 1) x (1 + 1) = 4, all zero because the tile had
  // none before.
  EXPECT_EQ(tile.heights, (std::vector<std::int32_t>(4, 0)));
  EXPECT_EQ(CellNumber(tile, 0, 0), 0);
  EXPECT_EQ(OpenSides(tile, 0, 0), 15);
  EXPECT_EQ(CellCentre(box, 0, 0), (Vec3{0, 0, 0}));
}

TEST(UpdateTileExtent, ColumnsRowsAndOriginsTruncateTowardZero) {
  struct Row {
    Vec3 lo, hi, position;
    int columns, rows, originColumn, originRow;
  };
  // Counts are the box's length plus 0.25, divided by 12 and truncated. The origin column is
  // trunc(-min x / 12), so a min x of -30 gives 2, and the origin row is trunc(max y / 12). Past
  // 1024 columns both counts drop to 0 while the origins are still set.
  const Row rows[] = {
      {{0, 0, 0}, {11.7f, 12, 0}, {}, 0, 1, 0, 1},     // 11.95 / 12 truncates to 0
      {{0, 0, 0}, {11.75f, 12, 0}, {}, 1, 1, 0, 1},    // 12.0 exactly
      {{-30, -6, 0}, {6, 6, 0}, {}, 3, 1, 2, 0},       // origin from min x
      {{-6, -6, 0}, {6, 6, 0}, {0, -20, 0}, 1, 1, 0, -1},  // max y -14: trunc(-1.17) = -1
      {{-6, -6, 0}, {6, 6, 0}, {0, 20, 0}, 1, 1, 0, 2},    // max y 26
      // Damaged bounds: a grid no area can hold is taken as none, origins kept.
      {{-1e7f, -6, 0}, {1e7f, 6, 0}, {}, 0, 0, 833333, 0},
      {{0, 0, 0}, {12 * 1024, 12, 0}, {}, 1024, 1, 0, 1},  // the largest grid kept
      {{0, 0, 0}, {12 * 1025, 12, 0}, {}, 0, 0, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hi.x);
    SCOPED_TRACE(row.position.y);
    Tile tile;
    SceneList scene = SceneOf({BoxNode(row.lo, row.hi, row.position)});
    UpdateTileExtent(tile, &scene, EmptyArchives().set);
    EXPECT_EQ(tile.columns, row.columns);
    EXPECT_EQ(tile.rows, row.rows);
    EXPECT_EQ(tile.originColumn, row.originColumn);
    EXPECT_EQ(tile.originRow, row.originRow);
    // A grid without cells still has one corner, (0 + 1) x (0 + 1), so heights does not become
    // empty.
    EXPECT_EQ(tile.heights.size(), static_cast<std::size_t>((row.columns + 1) * (row.rows + 1)));
  }
}

TEST(UpdateTileExtent, OnlyTheTwoPlacedHeaderCornersCount) {
  auto mesh = BoxNode({0, 0, 0}, {24, 12, 4}, {100, 50, 0});
  // The turn swaps the box's sides: a node 24 wide and 12 deep covers one column and two rows once
  // placed.
  mesh->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // quarter turn: x -> y, y -> -x
  Tile tile;
  SceneList scene = SceneOf({mesh});
  const Box box = UpdateTileExtent(tile, &scene, EmptyArchives().set);
  // Corners (0, 12, 0) and (24, 0, 4) turn to (-12, 0, 0) and (0, 24, 4).
  EXPECT_EQ(box.min, (Vec3{88, 50, 0}));
  EXPECT_EQ(box.max, (Vec3{100, 74, 4}));
  EXPECT_EQ(tile.columns, 1);
  EXPECT_EQ(tile.rows, 2);
}

TEST(UpdateTileExtent, EmptySceneGivesNoCellsAndOriginsMinus83) {
  Tile tile;
  tile.columns = 1;
  tile.rows = 1;
  tile.heights = {1, 2, 3, 4};
  SceneList scene;
  // With no node to widen it, the box keeps its starting values, minimum above maximum. Its width
  // of -2000 must give 0 cells and not a negative count, and the origins follow from trunc(-1000 /
  // 12) = -83. The four old heights are dropped.
  const Box box = UpdateTileExtent(tile, &scene, EmptyArchives().set);
  EXPECT_EQ(box.min, (Vec3{1000, 1000, 1000}));
  EXPECT_EQ(box.max, (Vec3{-1000, -1000, -1000}));
  EXPECT_EQ(tile.columns, 0);
  EXPECT_EQ(tile.rows, 0);
  EXPECT_EQ(tile.originColumn, -83);
  EXPECT_EQ(tile.originRow, -83);
  EXPECT_EQ(tile.heights, (std::vector<std::int32_t>{0}));
}

TEST(UpdateTileExtent, WithoutASceneLoadsTheTilesNodesItself) {
  test::TempFolder folder("grid");
  ASSERT_TRUE(folder);
  SnoBuilder sno;  // file axes, y up: the box spans x 0 ... 24 and z -12 ... 0
  // Reading the file turns its axes: y becomes the height and -z becomes y. These vertices
  // therefore span x 0 to 24, y 0 to 12 and z 0 to 3, and the node's position then moves x to -24
  // to 0.
  sno.AddVertex({{0, 0, -12}});
  sno.AddVertex({{24, 3, 0}});
  SnoGroup group;
  group.vertexCount = 2;
  sno.AddGroup(group);
  ArchiveBuilder builder;
  builder.AddFile("art/terrain/t_abc01_floor.sno", sno.Bytes());
  ASSERT_TRUE(builder.Save(folder / "terrain.dsres"));
  {
    auto archive = OpenArchive(folder / "terrain.dsres");
    ScriptedShell shell;
    ArchiveSet archives{*archive, *archive, shell};

    Tile tile;
    TileNode node;
    node.meshName = "t_abc01_floor";
    node.rotation = kIdentity3;
    node.position = {-24, 0, 0};
    tile.nodes.push_back(node);
    tile.nodes.push_back(node);
    // A node whose mesh is not in the archive adds nothing to the box and does not stop the other
    // node from being counted.
    tile.nodes.back().meshName = "t_missing";
    const Box box = UpdateTileExtent(tile, nullptr, archives);
    EXPECT_EQ(box.min, (Vec3{-24, 0, 0}));
    EXPECT_EQ(box.max, (Vec3{0, 12, 3}));
    EXPECT_EQ(tile.columns, 2);
    EXPECT_EQ(tile.rows, 1);
    EXPECT_EQ(tile.originColumn, 2);
    EXPECT_EQ(tile.originRow, 1);
    EXPECT_EQ(tile.nodes.size(), 2u);  // the tile's nodes are read, not rewritten

    // A tile without nodes ends up like an empty scene.
    Tile empty;
    UpdateTileExtent(empty, nullptr, archives);
    EXPECT_EQ(empty.originColumn, -83);
  }
}

// Corner heights of a 2 x 1 tile at origin (0, 0), row 0 at the highest y:
//   1 2 3
//   4 5 6
Tile TwoByOne() {
  // Origin (0, 0) puts the first corner at x 0, y 0, so the tile covers x 0 to 24 and y -12 to 0.
  // Its six heights are (2 + 1) x (1 + 1) corners.
  Tile tile;
  tile.columns = 2;
  tile.rows = 1;
  tile.originColumn = 0;
  tile.originRow = 0;
  tile.heights = {1, 2, 3, 4, 5, 6};
  return tile;
}

TEST(UpdateTileExtent, HeightsStayWithTheirCornersOnEverySide) {
  struct Row {
    const char* what;
    Vec3 lo, hi;
    int columns, rows;
    std::vector<std::int32_t> heights;
  };
  // A change of origin tells how far the old corners move. Growing to -x takes the origin column
  // from 0 to 1, so each old height moves one column right and the new first column is 0; growing
  // to +y adds a row in front the same way. Growing to +x or -y leaves the origins alone and adds
  // zeros at the far end. Corners outside the new grid are lost.
  const Row rows[] = {
      {"unchanged", {0, -12, 0}, {24, 0, 0}, 2, 1, {1, 2, 3, 4, 5, 6}},
      {"grow to -x", {-12, -12, 0}, {24, 0, 0}, 3, 1, {0, 1, 2, 3, 0, 4, 5, 6}},
      {"grow to +x", {0, -12, 0}, {36, 0, 0}, 3, 1, {1, 2, 3, 0, 4, 5, 6, 0}},
      {"grow to +y", {0, -12, 0}, {24, 12, 0}, 2, 2, {0, 0, 0, 1, 2, 3, 4, 5, 6}},
      {"grow to -y", {0, -24, 0}, {24, 0, 0}, 2, 2, {1, 2, 3, 4, 5, 6, 0, 0, 0}},
      {"shrink from -x", {12, -12, 0}, {24, 0, 0}, 1, 1, {2, 3, 5, 6}},
      {"shrink from +x", {0, -12, 0}, {12, 0, 0}, 1, 1, {1, 2, 4, 5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh tile for each row, because the call rewrites the counts, origins and heights it
    // starts from.
    Tile tile = TwoByOne();
    SceneList scene = SceneOf({BoxNode(row.lo, row.hi)});
    UpdateTileExtent(tile, &scene, EmptyArchives().set);
    EXPECT_EQ(tile.columns, row.columns);
    EXPECT_EQ(tile.rows, row.rows);
    EXPECT_EQ(tile.heights, row.heights);
  }
}

TEST(UpdateTileExtent, OldGridShorterThanItsCountsReadsNothingPast) {
  Tile tile = TwoByOne();
  tile.heights = {1, 2, 3};  // a damaged record: 6 corners claimed
  SceneList scene = SceneOf({BoxNode({-12, -12, 0}, {24, 0, 0})});
  UpdateTileExtent(tile, &scene, EmptyArchives().set);
  // The new grid has 4 x 2 corners. The three heights present move one column right, and the old
  // second row, which the vector does not reach, reads as zeros.
  EXPECT_EQ(tile.heights, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 0, 0, 0}));

  Tile none = TwoByOne();
  none.heights.clear();
  UpdateTileExtent(none, &scene, EmptyArchives().set);
  EXPECT_EQ(none.heights, (std::vector<std::int32_t>(8, 0)));
}

NodeDoor Door(Vec3 position, Mat3 orientation) {
  NodeDoor door;
  door.position = position;
  door.orientation = orientation;
  return door;
}

TEST(PlaceNodeAtDoor, StartDoorTurnsTheNodeHalfwayAndPutsItAtFourSix) {
  NodeMesh node;
  node.doors.push_back(Door({0, 0, 0}, kIdentity3));
  // A leftover position that must be replaced, not added to.
  node.position = {9, 9, 9};
  PlaceNodeAtDoor(node, nullptr, 0, 0);
  // A half turn about z: x and y are negated while z stays, so the node remains upright.
  ExpectMat(node.orientation, {-1, 0, 0, 0, -1, 0, 0, 0, 1});
  EXPECT_EQ(node.position, (Vec3{4, 6, 0}));

  // A door off the node's origin lands on the start door itself.
  node.doors[0] = Door({2, 1, 0.5f}, kIdentity3);
  PlaceNodeAtDoor(node, nullptr, 0, 0);
  // The half turn takes the door from (2, 1, 0.5) to (-2, -1, 0.5), so the node itself must stand
  // at (6, 7, -0.5) for the door to reach (4, 6, 0).
  const Vec3 placedDoor = RotateVector(node.doors[0].position, node.orientation);
  EXPECT_FLOAT_EQ(placedDoor.x + node.position.x, 4);
  EXPECT_FLOAT_EQ(placedDoor.y + node.position.y, 6);
  EXPECT_FLOAT_EQ(placedDoor.z + node.position.z, 0);
}

TEST(PlaceNodeAtDoor, DoorOfTheNodeMeetsTheTargetsDoorFacingIt) {
  const Mat3 quarter = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  NodeMesh target;
  target.orientation = quarter;
  target.position = {10, 20, 1};
  target.doors.push_back(Door({0, 0, 0}, kIdentity3));
  target.doors.push_back(Door({8, 0, 0}, kIdentity3));  // +x edge of the target

  NodeMesh node;
  node.doors.push_back(Door({-3, 0, 0}, kIdentity3));
  node.doors.push_back(Door({4, 2, 0}, quarter));
  // Both door numbers are 1 and each node's door 0 lies elsewhere, so using the wrong door shows.
  // The target's door ends up at (0, 8, 0) + (10, 20, 1) = (10, 28, 1).
  PlaceNodeAtDoor(node, &target, 1, 1);

  // M = (target orientation x door orientation)^T, then the half turn.
  const Mat3 m = MultiplyTransposed(quarter, kIdentity3);
  // Here the two quarter turns cancel and this product is the identity. Negating its first two
  // rows adds the half turn that makes the doors face each other, which sends the node's door (4,
  // 2, 0) to (-4, -2, 0) and puts the node at (14, 30, 1).
  Mat3 expected = MultiplyTransposed(m, quarter);
  for (int i = 0; i < 6; ++i)
    expected[static_cast<std::size_t>(i)] = -expected[static_cast<std::size_t>(i)];
  ExpectMat(node.orientation, expected);

  // The two doors meet in tile space.
  const Vec3 targetDoor = RotateVector(target.doors[1].position, target.orientation);
  const Vec3 nodeDoor = RotateVector(node.doors[1].position, node.orientation);
  EXPECT_FLOAT_EQ(nodeDoor.x + node.position.x, targetDoor.x + target.position.x);
  EXPECT_FLOAT_EQ(nodeDoor.y + node.position.y, targetDoor.y + target.position.y);
  EXPECT_FLOAT_EQ(nodeDoor.z + node.position.z, targetDoor.z + target.position.z);
}

TEST(PlaceNodeAtDoor, DoorNumbersOutsideTheDoorsLeaveTheNodeAlone) {
  NodeMesh target;
  target.orientation = kIdentity3;
  target.doors.push_back(Door({1, 0, 0}, kIdentity3));
  struct Row {
    const NodeMesh* target;
    int doorOfTarget, doorOfNode;
  };
  // The node and the target have one door each, so 0 is the only valid number. Without a target
  // the node is set at the start door, and only its own door number counts.
  const Row rows[] = {{nullptr, 0, 1}, {nullptr, 0, -1}, {&target, 1, 0}, {&target, -1, 0}, {&target, 0, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.doorOfTarget * 10 + row.doorOfNode);
    NodeMesh node;
    node.doors.push_back(Door({0, 0, 0}, kIdentity3));
    // Not a rotation on purpose: values no placement would produce show that neither field was
    // touched.
    node.orientation = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    node.position = {1, 2, 3};
    PlaceNodeAtDoor(node, row.target, row.doorOfTarget, row.doorOfNode);
    EXPECT_EQ(node.orientation, (Mat3{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(node.position, (Vec3{1, 2, 3}));
  }
  // A node without doors has no valid number at all, not even 0, and must stay where it is.
  NodeMesh noDoors;
  noDoors.position = {5, 5, 5};
  PlaceNodeAtDoor(noDoors, nullptr, 0, 0);
  EXPECT_EQ(noDoors.position, (Vec3{5, 5, 5}));
}

}  // namespace
}  // namespace kn
