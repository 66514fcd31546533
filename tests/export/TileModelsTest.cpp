#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/NodeMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/ResourceArchive.h"
#include "export/Grid.h"
#include "export/TextWriter.h"
#include "export/TileModels.h"
#include "export/TrimeshBlock.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/StagedFiles.h"
#include "support/RecordingLog.h"
#include "project/Project.h"
#include "project/Scene.h"
#include "support/CommaDecimalLocale.h"
#include "support/NodeScene.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn {
namespace {

using test::SceneOf;

using test::LinesStarting;

struct Corner {
  Vec3 p;
  float u = 0, v = 0;
};
using Triangle = std::array<Corner, 3>;

// A placed node (identity orientation, at the origin) with one texture group
// per call; every corner gets its own vertex, so sharing is the writer's.
struct MeshBuilder {
  NodeMesh mesh;
  MeshBuilder() { mesh.orientation = kIdentity3; }
  MeshBuilder& AddGroup(std::string texture, const std::vector<Triangle>& triangles, std::uint32_t material = 0) {
    TextureGroup g;
    g.textureName = std::move(texture);
    g.firstVertex = static_cast<std::int32_t>(mesh.vertices.size());
    g.firstFace = static_cast<std::int32_t>(mesh.faceMaterials.size());
    for (const Triangle& t : triangles) {
      for (const Corner& c : t) {
        g.indices.push_back(static_cast<std::uint16_t>(mesh.vertices.size() - static_cast<std::size_t>(g.firstVertex)));
        mesh.vertices.push_back({c.p, {0, 0, 1}, 0, c.u, c.v});
      }
      mesh.faceMaterials.push_back(material);
    }
    g.vertexCount = static_cast<std::int32_t>(triangles.size() * 3);
    g.indexCount = g.vertexCount;
    mesh.groups.push_back(std::move(g));
    return *this;
  }
};

Triangle Flat(float x0, float x1, float x2, float y0 = 0, float y1 = 0, float y2 = 1) {
  return {Corner{{x0, y0, 0}}, Corner{{x1, y1, 0}}, Corner{{x2, y2, 0}}};
}

std::string Bitmap(const NodeMesh& mesh, const TextureGroup& group) {
  return "tex_" + group.textureName + "_" + mesh.textureSet;
}

std::string Trimeshes(const NodeMesh& mesh, int openSides, int firstNode = 0, int* next = nullptr) {
  TextWriter out;
  const int n = WriteNodeGroupTrimeshes(out, mesh, "tds10_0_0", firstNode, {0, 0, 0}, openSides, kCellScale, Bitmap);
  if (next) *next = n;
  return out.Str();
}

TEST(NodeTrimeshes, VerticesAreScaledInXAndYOnly) {
  MeshBuilder b;
  b.mesh.textureSet = "abc01";
  b.AddGroup("floor", {{Corner{{6, -6, 2.5f}, 0.5f, 1}, Corner{{0, 0, -1}, 0, 0}, Corner{{1.2f, 0, 0}, 1, 0.25f}}});
  EXPECT_EQ(Trimeshes(b.mesh, 0),
            "node trimesh node0\r\n"
            "  parent tds10_0_0\r\n"
            "  position 0 0 0\r\n"
            "  orientation 0 0 0 0\r\n"
            "  scale 1.0\r\n"
            "  shininess 1.0\r\n"
            "  diffuse 1 1 1\r\n"
            "  ambient 1 1 1\r\n"
            "  specular 0 0 0\r\n"
            "  selfillumcolor 0 0 0\r\n"
            "  alpha 1.0\r\n"
            "  bitmap tex_floor_abc01\r\n"
            "  verts 3\r\n"
            "    5.000000 -5.000000 2.500000\r\n"
            "    0.000000 0.000000 -1.000000\r\n"
            "    1.000000 0.000000 0.000000\r\n"
            "  faces 1\r\n"
            "    0 1 2 1 0 1 2 1\r\n"
            "  tverts 3\r\n"
            "    0.500000 1.000000 0.000000\r\n"
            "    0.000000 0.000000 0.000000\r\n"
            "    1.000000 0.250000 0.000000\r\n"
            "endnode\r\n");
}

// The clip decides on the sums of the three x (y) values: <= -18 and > 18 go
// on a closed side.
TEST(NodeTrimeshes, ClipOnTheCornerSums) {
  struct Row {
    const char* name;
    Triangle t;
    int openSides;
    bool kept;
  };
  const Row rows[] = {
      {"Sx = -18 on a closed -x side", Flat(-6, -6, -6), 0, false},
      {"Sx = -18 on an open -x side", Flat(-6, -6, -6), 1, true},
      {"Sx just above -18", Flat(-6, -6, -5.999f), 0, true},
      {"Sx = 18 on a closed +x side", Flat(6, 6, 6), 0, true},
      {"Sx above 18 on a closed +x side", Flat(6, 6, 6.001f), 0, false},
      {"Sx above 18 on an open +x side", Flat(6, 6, 6.001f), 2, true},
      {"centroid inside, a corner far out", Flat(-20, 10, 10), 0, true},
      {"Sy = -18 on a closed -y side", Flat(0, 1, 0, -6, -6, -6), 8, false},
      {"Sy = -18 on an open -y side", Flat(0, 1, 0, -6, -6, -6), 4, true},
      {"Sy above 18 on a closed +y side", Flat(0, 1, 0, 7, 7, 7), 4, false},
      {"Sy above 18 on an open +y side", Flat(0, 1, 0, 7, 7, 7), 8, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MeshBuilder b;
    b.AddGroup("floor", {r.t});
    EXPECT_EQ(Trimeshes(b.mesh, r.openSides).empty(), !r.kept);
  }
}

TEST(NodeTrimeshes, AGroupWithNothingInTheCellUsesNoNodeNumber) {
  MeshBuilder b;
  b.AddGroup("a", {Flat(1, 2, 1)});
  b.AddGroup("outside", {Flat(10, 11, 10), Flat(-10, -11, -10)});
  b.AddGroup("c", {Flat(1, 2, 1), Flat(9, 10, 9)});  // the second triangle is dropped with its vertices
  int next = 0;
  const std::string text = Trimeshes(b.mesh, 0, 3, &next);
  EXPECT_EQ(next, 5);
  EXPECT_EQ(LinesStarting(text, "node "),
            (std::vector<std::string>{"node trimesh node3", "node trimesh node4"}));
  EXPECT_EQ(LinesStarting(text, "  bitmap"), (std::vector<std::string>{"  bitmap tex_a_", "  bitmap tex_c_"}));
  EXPECT_EQ(LinesStarting(text, "  verts"), (std::vector<std::string>{"  verts 3", "  verts 3"}));
}

TEST(NodeTrimeshes, CornersShareAVertexOnlyWithEqualPositionAndTextureCoordinates) {
  MeshBuilder b;
  const Corner a{{0, 0, 0}, 0, 0}, c{{1, 0, 0}, 1, 0}, d{{0, 1, 0}, 0, 1};
  const Corner e{{1, 1, 0}, 1, 1};
  Corner dOtherU = d;
  dOtherU.u = 0.5f;
  Corner aNegativeZero{{-0.0f, -0.0f, 0}, 0, -0.0f};
  b.AddGroup("g", {{a, c, d}, {c, e, d}, {c, e, dOtherU}, {aNegativeZero, c, e}});
  const std::string text = Trimeshes(b.mesh, 0);
  EXPECT_EQ(LinesStarting(text, "  verts"), (std::vector<std::string>{"  verts 5"}));
  EXPECT_EQ(LinesStarting(text, "    ").size(), 5u + 4u + 5u);
  const std::vector<std::string> faces = {"    0 1 2 1 0 1 2 1", "    1 3 2 1 1 3 2 1", "    1 3 4 1 1 3 4 1",
                                          "    0 1 3 1 0 1 3 1"};
  for (const std::string& f : faces) EXPECT_EQ(LinesStarting(text, f).size(), 1u) << f;
}

TEST(NodeTrimeshes, PlacementAndCellCentreMoveTheVertices) {
  MeshBuilder b;
  b.AddGroup("g", {{Corner{{1, 0, 0}}, Corner{{0, 1, 0}}, Corner{{0, 0, 1}}}});
  b.mesh.orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  b.mesh.position = {13, 2, 0.5f};
  TextWriter out;
  WriteNodeGroupTrimeshes(out, b.mesh, "p", 0, {12, 0, 0}, 0, 1.0f, Bitmap);
  EXPECT_EQ(LinesStarting(out.Str(), "    "),
            (std::vector<std::string>{"    1.000000 3.000000 0.500000", "    0.000000 2.000000 0.500000",
                                      "    1.000000 2.000000 1.500000", "    0 1 2 1 0 1 2 1",
                                      "    0.000000 0.000000 0.000000", "    0.000000 0.000000 0.000000",
                                      "    0.000000 0.000000 0.000000"}));
}

TEST(NodeTrimeshes, TrianglesThatCannotBeReadAreSkipped) {
  MeshBuilder b;
  b.AddGroup("g", {Flat(0, 1, 0), Flat(0, 2, 0)});
  b.mesh.groups[0].indices[4] = 4000;  // past the vertices
  b.mesh.groups[0].indexCount = 9;     // more than the index array holds
  EXPECT_EQ(LinesStarting(Trimeshes(b.mesh, 0), "  faces"), (std::vector<std::string>{"  faces 1"}));
}

TEST(TileCells, ColumnsOuterRowsInnerWithCellNumbersAndOpenSides) {
  Tile tile;
  tile.columns = 2;
  tile.rows = 2;
  Box box;
  box.min = {-6, -6, 0};
  std::vector<std::string> seen;
  for (const TileCell& c : TileCells(tile, box)) {
    seen.push_back("tds10_3_" + std::to_string(c.number) + " (" + std::to_string(c.column) + "," +
                   std::to_string(c.row) + ") sides " + std::to_string(c.openSides) + " centre " +
                   std::to_string(static_cast<int>(c.centre.x)) + "," + std::to_string(static_cast<int>(c.centre.y)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"tds10_3_0 (0,0) sides 5 centre 0,0", "tds10_3_2 (0,1) sides 9 centre 0,12",
                                            "tds10_3_1 (1,0) sides 6 centre 12,0",
                                            "tds10_3_3 (1,1) sides 10 centre 12,12"}));
}

// The tile lights of a model, their height given.
std::string Lights(const std::string& model, const std::string& mainZ, const std::string& sourceZ) {
  std::string text;
  for (const char* i : {"1", "2"}) {
    const std::string at = std::string(i) == "1" ? "-2.500000" : "2.500000";
    text += "node light " + model + "ml" + i + "\r\n  parent " + model + "\r\n  position " + at + " " + at + " " +
            mainZ +
            "\r\n"
            "  orientation 0 0 0 0\r\n"
            "  wirecolor 1 1 1\r\n"
            "  radius 14.0\r\n"
            "  multiplier 1.0\r\n"
            "  color 0 0 0\r\n"
            "  ambientonly 0\r\n"
            "  isdynamic 0\r\n"
            "  affectdynamic 1\r\n"
            "  shadow 0\r\n"
            "  lightpriority 5\r\n"
            "  fadinglight 1\r\n"
            "endnode\r\n";
  }
  for (const char* i : {"1", "2"}) {
    const std::string at = std::string(i) == "1" ? "-2.500000" : "2.500000";
    text += "node dummy " + model + "sl" + i + "\r\n  parent " + model + "\r\n  position " + at + " " + at + " " +
            sourceZ + "\r\n  orientation 0 0 0 0\r\nendnode\r\n";
  }
  return text;
}

TEST(CellModel, TileLightsHangAboveTheCellsHighestPoint) {
  MeshBuilder b;
  b.AddGroup("floor", {{Corner{{0, 0, 3.25f}}, Corner{{1, 0, -2}}, Corner{{0, 1, 0}}}});
  b.AddGroup("far", {{Corner{{30, 0, 50}}, Corner{{31, 0, 50}}, Corner{{30, 1, 50}}}});  // in no cell
  const SceneList scene = SceneOf(b.mesh);
  const CellModel cell = BuildCellModel(scene, {0, 0, 0, {0, 0, 0}, 0}, "t_0", Bitmap);
  const auto at = cell.model.find("node light t_0ml1\r\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(cell.model.substr(at, cell.model.find("endmodelgeom") - at), Lights("t_0", "8.250000", "4.250000"));
  // A cell without trimeshes has its lights all the same, above the ground.
  const CellModel empty = BuildCellModel(scene, {1, 0, 1, {12, 0, 0}, 0}, "t_1", Bitmap);
  EXPECT_NE(empty.model.find(Lights("t_1", "5.000000", "1.000000") + "endmodelgeom t_1\r\n"), std::string::npos)
      << empty.model;
}

TEST(CellModel, TextOfAOneTriangleCellWithItsWalkmesh) {
  MeshBuilder b;
  b.AddGroup("floor", {{Corner{{0, 0, 0}}, Corner{{1.2f, 0, 0}}, Corner{{0, 1.2f, 0}}}}, 2);
  const CellModel cell = BuildCellModel(SceneOf(b.mesh), {0, 0, 0, {0, 0, 0}, 15}, "tds10_0_0", Bitmap);
  const std::string aabb =
      "node aabb wokman\r\n"
      "  parent tds10_0_0\r\n"
      "  position 0.0 0.0 0.0\r\n"
      "  orientation 0 0 0 0\r\n"
      "  wirecolor 0.690196 0.101961 0.101961\r\n"
      "  verts 3\r\n"
      "    0.00000 0.00000 0.00000\r\n"
      "    1.00000 0.00000 0.00000\r\n"
      "    0.00000 1.00000 0.00000\r\n"
      "  faces 1\r\n"
      "    0 1 2 0 0 1 2 7\r\n"
      "  aabb 0.00000 0.00000 0.00000 1.00000 1.00000 0.00000 0\r\n"
      "endnode\r\n";
  EXPECT_EQ(cell.model,
            "# Kestrel NWN Tile Model\r\n"
            "filedependancy tds10_0_0.max\r\n"
            "newmodel tds10_0_0\r\n"
            "setsupermodel tds10_0_0 NULL\r\n"
            "classification tile\r\n"
            "setanimationscale 1\r\n"
            "beginmodelgeom tds10_0_0\r\n"
            "node dummy tds10_0_0\r\n"
            "  parent NULL\r\n"
            "endnode\r\n"
            "node trimesh node0\r\n"
            "  parent tds10_0_0\r\n"
            "  position 0 0 0\r\n"
            "  orientation 0 0 0 0\r\n"
            "  scale 1.0\r\n"
            "  shininess 1.0\r\n"
            "  diffuse 1 1 1\r\n"
            "  ambient 1 1 1\r\n"
            "  specular 0 0 0\r\n"
            "  selfillumcolor 0 0 0\r\n"
            "  alpha 1.0\r\n"
            "  bitmap tex_floor_\r\n"
            "  verts 3\r\n"
            "    0.000000 0.000000 0.000000\r\n"
            "    1.000000 0.000000 0.000000\r\n"
            "    0.000000 1.000000 0.000000\r\n"
            "  faces 1\r\n"
            "    0 1 2 1 0 1 2 1\r\n"
            "  tverts 3\r\n"
            "    0.000000 0.000000 0.000000\r\n"
            "    0.000000 0.000000 0.000000\r\n"
            "    0.000000 0.000000 0.000000\r\n"
            "endnode\r\n" +
                Lights("tds10_0_0", "5.000000", "1.000000") + aabb +
                "endmodelgeom tds10_0_0\r\n"
                "donemodel tds10_0_0\r\n");
  ASSERT_TRUE(cell.walkmesh);
  EXPECT_EQ(*cell.walkmesh, "beginwalkmeshgeom tds10_0_0\r\n" + aabb + "endwalkmeshgeom tds10_0_0\r\n");
}

// A desktop session in German gives the process a decimal comma: the texts
// still write every number with a point and no grouping.
TEST(CellModel, NumbersKeepTheirPointUnderACommaDecimalLocale) {
  MeshBuilder b;
  b.AddGroup("floor", {{Corner{{0, 0, 0}, 0.5f}, Corner{{0.6f, 0, 0}}, Corner{{0, 1200, 0}, 0, 0.25f}}}, 2);
  const CellModel expected = BuildCellModel(SceneOf(b.mesh), {0, 0, 0, {0, 0, 0}, 15}, "tds10_0_0", Bitmap);
  ASSERT_TRUE(expected.walkmesh);
  EXPECT_NE(expected.model.find("    0.000000 1000.000000 0.000000\r\n"), std::string::npos) << expected.model;
  EXPECT_NE(expected.model.find("    0.000000 0.250000 0.000000\r\n"), std::string::npos) << expected.model;
  EXPECT_NE(expected.walkmesh->find("    0.50000 0.00000 0.00000\r\n"), std::string::npos) << *expected.walkmesh;

  test::CommaDecimalLocale comma;
  if (!comma.Active()) GTEST_SKIP() << comma.Problem();
  const CellModel cell = BuildCellModel(SceneOf(b.mesh), {0, 0, 0, {0, 0, 0}, 15}, "tds10_0_0", Bitmap);
  EXPECT_EQ(cell.model, expected.model);
  ASSERT_TRUE(cell.walkmesh);
  EXPECT_EQ(*cell.walkmesh, *expected.walkmesh);
}

// A node layout from x = -6 to 18 and y = -6 to 6: two cells with centres at
// x = 0 and x = 12. Each triangle goes by its centroid; what sticks out of the
// tile stays with the cell on that border.
TEST(CellModel, TwoCellsShareTheLayoutByCentroid) {
  MeshBuilder b;
  b.AddGroup("left", {Flat(5, 7, 6)}, 1);                  // centroid x = 6: cell 0 only
  b.AddGroup("right", {Flat(5.5f, 7, 6)}, 1);              // centroid just above 6: cell 1 only
  b.AddGroup("west", {Flat(-9, -8, -9)}, 1);               // beyond x = -6: cell 0 (open -x)
  b.AddGroup("east", {Flat(20, 21, 20)}, 1);               // beyond x = 18: cell 1 (open +x)
  b.AddGroup("north", {Flat(0, 1, 0, 9, 9, 10)}, 1);       // beyond y = 6: cell 0 (open +y)
  b.AddGroup("unpainted", {Flat(12, 13, 12)});             // no walkmesh face
  const SceneList scene = SceneOf(b.mesh);
  Tile tile;
  tile.columns = 2;
  tile.rows = 1;
  Box box;
  box.min = {-6, -6, 0};
  const std::vector<TileCell> cells = TileCells(tile, box);
  ASSERT_EQ(cells.size(), 2u);
  const CellModel c0 = BuildCellModel(scene, cells[0], "t_0", Bitmap);
  const CellModel c1 = BuildCellModel(scene, cells[1], "t_1", Bitmap);
  EXPECT_EQ(LinesStarting(c0.model, "  bitmap"),
            (std::vector<std::string>{"  bitmap tex_left_", "  bitmap tex_west_", "  bitmap tex_north_"}));
  EXPECT_EQ(LinesStarting(c1.model, "  bitmap"),
            (std::vector<std::string>{"  bitmap tex_right_", "  bitmap tex_east_", "  bitmap tex_unpainted_"}));
  EXPECT_EQ(LinesStarting(c1.model, "node trimesh"),
            (std::vector<std::string>{"node trimesh node0", "node trimesh node1", "node trimesh node2"}));
  // The walkmesh is cut to each cell's square, open sides too: "left" and
  // "right" give each cell the part on its side of x = 6; what lies beyond
  // the tile's border is in neither.
  ASSERT_TRUE(c0.walkmesh && c1.walkmesh);
  EXPECT_EQ(LinesStarting(*c0.walkmesh, "  faces"), (std::vector<std::string>{"  faces 2"}));
  EXPECT_EQ(LinesStarting(*c0.walkmesh, "  verts"), (std::vector<std::string>{"  verts 4"}));
  EXPECT_EQ(LinesStarting(*c1.walkmesh, "  faces"), (std::vector<std::string>{"  faces 2"}));
  // The trimeshes reach out of the square: cell 0 to y = 10 ("north"), cell 1
  // to x = 21 ("east"), 12 units from its centre; "unpainted" is half a
  // square unit of bare ground in cell 1.
  EXPECT_FLOAT_EQ(c0.overhang, kCellScale * 10 - 5);
  EXPECT_FLOAT_EQ(c1.overhang, kCellScale * 9 - 5);
  EXPECT_FLOAT_EQ(c0.bareGround, 0);
  EXPECT_NEAR(c1.bareGround, 0.5 * kCellScale * kCellScale, 1e-6);
}

TEST(CellModel, NoWalkableFaceMeansNoAabbNodeAndNoWalkmesh) {
  MeshBuilder b;
  b.AddGroup("floor", {Flat(0, 1, 0)});
  const CellModel cell = BuildCellModel(SceneOf(b.mesh), {0, 0, 0, {0, 0, 0}, 15}, "m", Bitmap);
  EXPECT_FALSE(cell.walkmesh);
  EXPECT_EQ(cell.model.find("aabb"), std::string::npos);
  EXPECT_NE(cell.model.find("endnode\r\nendmodelgeom m\r\ndonemodel m\r\n"), std::string::npos);
}


// Through the archives: a tile of one node from x = -6 to 18, written as two
// cell models with their walkmeshes and the node's texture.
class TileExport : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
  }

  // File axes are y up: node-space (x, y, z) is stored as (x, z, -y).
  static SnoVertex At(float x, float y, float z = 0) { return {{x, z, -y}, {0, 1, 0}, 0xffffffff, 0, 0}; }

  void WriteArchive() {
    SnoBuilder sno;
    for (Vec3 p : {Vec3{-6, -6}, Vec3{18, -6}, Vec3{-6, 6}, Vec3{18, 6}}) sno.AddVertex(At(p.x, p.y, p.z));
    sno.AddGroup({"b_t_abc01_floor", 0, 4, {0, 1, 2, 1, 3, 2}, std::nullopt});
    ArchiveBuilder terrain;
    terrain.AddFile("world/terrain/t_abc01_floor.sno", sno.Bytes());
    const std::vector<std::byte> pixels(4 * 4 * 4, std::byte{0x40});
    terrain.AddFile("art/bitmaps/terrain/b_t_abc01_floor.raw", RawBytes(4, 4, pixels));
    ASSERT_TRUE(terrain.Save(folder / "terrain.dsres"));
    ASSERT_TRUE(ArchiveBuilder{}.Save(folder / "objects.dsres"));
    terrainArchive = OpenArchive(folder / "terrain.dsres");
    objectsArchive = OpenArchive(folder / "objects.dsres");
  }

  Tile OneNodeTile(std::vector<std::uint32_t> surfaces) {
    Tile tile;
    TileNode node;
    node.meshName = "t_abc01_floor";
    node.textureSet = "abc01";
    node.rotation = kIdentity3;
    node.faceCount = 2;
    node.surfaces = std::move(surfaces);
    tile.nodes.push_back(node);
    return tile;
  }

  std::vector<std::string> Written() const {
    std::vector<std::string> names;
    for (const auto& [name, where] : staged->Files()) names.push_back(name);
    return names;
  }

  test::TempFolder folder{"models"};
  std::unique_ptr<ResourceArchive> terrainArchive, objectsArchive;
  ScriptedShell shell;
  Result<StagedFiles> staged = StagedFiles::Create(folder.Path());
  test::RecordingLog log;
  ExportRun run{*staged, log, {}};
};

TEST_F(TileExport, WritesEveryCellWithItsWalkmeshAndTheTextureOnce) {
  WriteArchive();
  const ArchiveSet archives{*terrainArchive, *objectsArchive, shell};
  Tile tile = OneNodeTile({1, 0});  // only the first triangle is walkable
  WriteTileModels(tile, run, "tds10_3", archives);

  EXPECT_EQ(tile.columns, 2);
  EXPECT_EQ(tile.rows, 1);
  EXPECT_EQ(Written(), (std::vector<std::string>{"abc01_floor_raw.tga", "mi_tds10_3_0.tga", "mi_tds10_3_1.tga",
                                                 "tds10_3_0.mdl", "tds10_3_0.wok", "tds10_3_1.mdl", "tds10_3_1.wok"}));
  const std::string text = *staged->Text("tds10_3_0.mdl");
  EXPECT_EQ(LinesStarting(text, "  bitmap"), (std::vector<std::string>{"  bitmap abc01_floor_raw"}));
  EXPECT_EQ(LinesStarting(text, "newmodel"), (std::vector<std::string>{"newmodel tds10_3_0"}));
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(TileExport, NothingIsWrittenForATileWithoutLoadableNodesNorAfterAFailedWrite) {
  WriteArchive();
  const ArchiveSet archives{*terrainArchive, *objectsArchive, shell};
  Tile missing;
  TileNode node;
  node.meshName = "t_xyz99_nothing";
  missing.nodes.push_back(node);
  WriteTileModels(missing, run, "tds10_1", archives);
  EXPECT_TRUE(Written().empty());
  EXPECT_EQ(log.lines, std::vector<std::string>{"not found node t_xyz99_nothing"});

  // A base name that makes no file name fails the first model's write, and
  // the tile stops there: only its textures, written before the cells, are in.
  Tile tile = OneNodeTile({1, 1});
  WriteTileModels(tile, run, "no/such", archives);
  EXPECT_EQ(Written(), std::vector<std::string>{"abc01_floor_raw.tga"});
  EXPECT_FALSE(staged->Health());
}
}  // namespace
}  // namespace kn

namespace kn {
namespace {

TEST(CellNotices, TilesReachingOutOrWithBareGroundAreNamedInTheSummary) {
  CellModel cell;
  // Up to the limits nothing is noticed.
  cell.overhang = 0.5f;
  cell.bareGround = 0.49f;
  EXPECT_FALSE(NoticeOf(cell, "smp01_0_0"));
  cell.overhang = 0.5001f;
  auto reaching = NoticeOf(cell, "smp01_0_0");
  ASSERT_TRUE(reaching);
  EXPECT_EQ(reaching->model, "smp01_0_0");
  EXPECT_FLOAT_EQ(reaching->overhang, 0.5001f);
  EXPECT_EQ(reaching->bareGround, 0);

  EXPECT_EQ(NoticeLines({}), std::vector<std::string>{});
  EXPECT_EQ(NoticeLines({{"smp01_3_0", 0, 12.4f}}),
            (std::vector<std::string>{"Warning: smp01_3_0: 12 m\u00b2 of ground without walkmesh"}));
  // A reach is shown rounded up, so one past the limit never reads 0.5 m.
  EXPECT_EQ(NoticeLines({{"smp01_0_0", 0.5001f, 0}, {"smp01_3_0", 3.2f, 99.5f}}),
            (std::vector<std::string>{
                "Warning: smp01_0_0: geometry reaches 0.6 m beyond the tile; smp01_3_0: geometry reaches 3.2 m "
                "beyond the tile",
                "Warning: smp01_3_0: 100 m\u00b2 of ground without walkmesh"}));
  // The first three of a kind are named, then how many there are.
  std::vector<CellNotice> many;
  for (int i = 0; i < 5; ++i) many.push_back({"t_" + std::to_string(i), 1, 0});
  EXPECT_EQ(NoticeLines(many),
            (std::vector<std::string>{"Warning: t_0: geometry reaches 1.0 m beyond the tile; t_1: geometry reaches "
                                      "1.0 m beyond the tile; t_2: geometry reaches 1.0 m beyond the tile; "
                                      "\u2026 (5 tiles)"}));
}

}  // namespace
}  // namespace kn
