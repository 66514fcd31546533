#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/ResourceArchive.h"
#include "export/PlaceableModel.h"
#include "export/TextWriter.h"
#include "export/TrimeshBlock.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/StagedFiles.h"
#include "support/RecordingLog.h"
#include "project/Project.h"
#include "support/CommaDecimalLocale.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/AspWriter.h"
#include "tools/formats/RawWriter.h"

namespace kn {
namespace {

using test::LinesStarting;

// Bitmaps made visible: the tests see which texture name a node was given.
std::string Tagged(std::string_view name) { return "bmp_" + std::string(name); }

std::string AspectText(const AspectMesh& mesh, int firstNode = 0, int* next = nullptr) {
  TextWriter out;
  const int n = WriteAspectMaterialTrimeshes(out, mesh, "plc_i0", firstNode, Tagged);
  if (next) *next = n;
  return out.Str();
}

SubMesh WeightedSubMesh(std::vector<WeightedCorner> corners, std::vector<AspectMaterial> materials,
                        std::vector<std::uint32_t> starts, std::vector<std::uint32_t> spans,
                        std::vector<std::array<std::uint32_t, 3>> faces) {
  SubMesh s;
  s.materialCount = static_cast<std::int32_t>(materials.size());
  s.cornerCount = static_cast<std::int32_t>(corners.size());
  s.faceCount = static_cast<std::int32_t>(faces.size());
  s.weightedCorners = std::move(corners);
  s.materials = std::move(materials);
  s.cornerStart = std::move(starts);
  s.cornerSpan = std::move(spans);
  s.faces = std::move(faces);
  return s;
}

TEST(AspectTrimeshes, NodeBlockWithOffsetAndScaleApplied) {
  AspectMesh mesh;
  mesh.textureNames = {"b_barrel"};
  mesh.offset = {0, 0, 1};
  mesh.scale = 2;
  mesh.subMeshes.emplace_back();  // record 0 of an aspect numbered from 0 stays empty
  mesh.subMeshes.push_back(WeightedSubMesh({{{1, 2, 3}, 0.25f, 0.75f}, {{0, 0, 0}, 1, 0}, {{-1, 0.5f, 0}, 0, 1}},
                                           {{0, 1}}, {0}, {3}, {{0, 1, 2}}));
  int next = 0;
  EXPECT_EQ(AspectText(mesh, 0, &next),
            "node trimesh node0\r\n"
            "  parent plc_i0\r\n"
            "  position 0 0 0\r\n"
            "  orientation 0 0 0 0\r\n"
            "  scale 1.0\r\n"
            "  shininess 1.0\r\n"
            "  diffuse 1 1 1\r\n"
            "  ambient 1 1 1\r\n"
            "  specular 0 0 0\r\n"
            "  selfillumcolor 0 0 0\r\n"
            "  alpha 1.0\r\n"
            "  bitmap bmp_b_barrel\r\n"
            "  verts 3\r\n"
            "    2.000000 4.000000 7.000000\r\n"
            "    0.000000 0.000000 1.000000\r\n"
            "    -2.000000 1.000000 1.000000\r\n"
            "  faces 1\r\n"
            "    0 1 2 1 0 1 2 1\r\n"
            "  tverts 3\r\n"
            "    0.250000 0.750000 0.000000\r\n"
            "    1.000000 0.000000 0.000000\r\n"
            "    0.000000 1.000000 0.000000\r\n"
            "endnode\r\n");
  EXPECT_EQ(next, 1);
}

TEST(AspectTrimeshes, OneNodePerMaterialWithTheBitmapOfItsTextureIndex) {
  AspectMesh mesh;
  mesh.textureNames = {"t_zero", "t_one", "t_two"};
  std::vector<WeightedCorner> corners(6);
  // Material 0 names texture 2, material 1 has no faces, material 2 names a
  // texture that does not exist.
  mesh.subMeshes.push_back(WeightedSubMesh(corners, {{2, 2}, {0, 0}, {9, 1}}, {0, 3, 3}, {3, 0, 3},
                                           {{0, 1, 2}, {2, 1, 0}, {0, 1, 2}}));
  int next = 0;
  const std::string text = AspectText(mesh, 4, &next);
  EXPECT_EQ(next, 7);
  EXPECT_EQ(LinesStarting(text, "node "),
            (std::vector<std::string>{"node trimesh node4", "node trimesh node5", "node trimesh node6"}));
  EXPECT_EQ(LinesStarting(text, "  parent "), std::vector<std::string>(3, "  parent plc_i0"));
  EXPECT_EQ(LinesStarting(text, "  bitmap"),
            (std::vector<std::string>{"  bitmap bmp_t_two", "  bitmap bmp_t_zero", "  bitmap "}));
  EXPECT_EQ(LinesStarting(text, "  faces"), (std::vector<std::string>{"  faces 2", "  faces 0", "  faces 1"}));
  // Every face is in smoothing group 1.
  EXPECT_EQ(LinesStarting(text, "    0 1 2 "),
            (std::vector<std::string>{"    0 1 2 1 0 1 2 1", "    0 1 2 1 0 1 2 1"}));
  EXPECT_EQ(LinesStarting(text, "    2 1 0 "), (std::vector<std::string>{"    2 1 0 1 2 1 0 1"}));
}

TEST(AspectTrimeshes, MaterialsOfASecondSubMeshUseItsOwnRangesAndFaces) {
  AspectMesh mesh;
  mesh.textureNames = {"a", "b", "c"};
  mesh.subMeshes.push_back(WeightedSubMesh({{{1, 0, 0}, 0, 0}, {{2, 0, 0}, 0, 0}, {{3, 0, 0}, 0, 0}}, {{0, 1}},
                                           {0}, {3}, {{0, 1, 2}}));
  // A sub-mesh of plain corners over positions, two materials.
  SubMesh plain;
  plain.positions = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}};
  plain.corners = {{3, 0.5f, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0.5f}};
  plain.materials = {{1, 1}, {2, 1}};
  plain.materialCount = 2;
  plain.cornerStart = {0, 2};
  plain.cornerSpan = {2, 2};
  plain.faces = {{0, 1, 0}, {1, 0, 1}};
  mesh.subMeshes.push_back(plain);
  const std::string text = AspectText(mesh);
  EXPECT_EQ(LinesStarting(text, "  bitmap"),
            (std::vector<std::string>{"  bitmap bmp_a", "  bitmap bmp_b", "  bitmap bmp_c"}));
  const std::vector<std::string> expected = {
      "    1.000000 0.000000 0.000000", "    2.000000 0.000000 0.000000", "    3.000000 0.000000 0.000000",
      "    40.000000 0.000000 0.000000", "    30.000000 0.000000 0.000000",   // material 0 of the second
      "    20.000000 0.000000 0.000000", "    10.000000 0.000000 0.000000"};  // material 1: corners 2, 3
  EXPECT_EQ(LinesStarting(text, "    "),
            (std::vector<std::string>{expected[0], expected[1], expected[2], "    0 1 2 1 0 1 2 1",
                                      "    0.000000 0.000000 0.000000", "    0.000000 0.000000 0.000000",
                                      "    0.000000 0.000000 0.000000", expected[3], expected[4],
                                      "    0 1 0 1 0 1 0 1", "    0.500000 0.000000 0.000000",
                                      "    0.000000 0.000000 0.000000", expected[5], expected[6],
                                      "    1 0 1 1 1 0 1 1", "    0.000000 0.000000 0.000000",
                                      "    0.000000 0.500000 0.000000"}));
}

TEST(AspectTrimeshes, RangesPastTheArraysWriteOnlyWhatTheSubMeshHolds) {
  AspectMesh mesh;
  mesh.textureNames = {"a", "b"};
  SubMesh s;
  s.positions = {{1, 1, 1}};
  s.corners = {{0, 0, 0}, {5, 0, 0}};  // corner 1 names a vertex that does not exist
  s.materials = {{0, 4}, {1, 1}};
  s.cornerStart = {0};  // no range for material 1
  s.cornerSpan = {9};
  s.faces = {{0, 1, 1}};
  mesh.subMeshes.push_back(s);
  const std::string text = AspectText(mesh);
  EXPECT_EQ(LinesStarting(text, "  verts"), (std::vector<std::string>{"  verts 2", "  verts 0"}));
  EXPECT_EQ(LinesStarting(text, "  faces"), (std::vector<std::string>{"  faces 1", "  faces 0"}));
  EXPECT_EQ(LinesStarting(text, "    0.000000 0.000000 0.000000").size(), 3u);  // the unreadable corner, and tverts
}

TEST(AspectBounds, ComeFromTheFirstRecordThatHoldsCorners) {
  AspectMesh mesh;
  mesh.subMeshes.emplace_back();
  mesh.subMeshes.push_back(
      WeightedSubMesh({{{1, -2, 3}, 0, 0}, {{-4, 5, 0.5f}, 0, 0}, {{0, 0, 9}, 0, 0}}, {{0, 3}}, {0}, {3}, {}));
  mesh.subMeshes.push_back(WeightedSubMesh({{{100, 100, 100}, 0, 0}}, {{0, 1}}, {0}, {1}, {}));
  const Box b = AspectBounds(mesh);
  EXPECT_EQ(b.min, (Vec3{-4, -2, 0.5f}));
  EXPECT_EQ(b.max, (Vec3{1, 5, 9}));
}

TEST(AspectBounds, PlainCornersTakeTheirPositions) {
  AspectMesh mesh;
  SubMesh s;
  s.positions = {{2, 3, 4}, {-1, 0, 7}};
  s.corners = {{1, 0, 0}, {0, 0, 0}, {8, 0, 0}};  // the last one cannot be read
  mesh.subMeshes.push_back(s);
  const Box b = AspectBounds(mesh);
  EXPECT_EQ(b.min, (Vec3{-1, 0, 4}));
  EXPECT_EQ(b.max, (Vec3{2, 3, 7}));

  const Box none = AspectBounds(AspectMesh{});
  EXPECT_EQ(none.min, (Vec3{1000, 1000, 1000}));
  EXPECT_EQ(none.max, (Vec3{-1000, -1000, -1000}));
}

class PlaceableExport : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    AspBuilder asp;  // version 5.0: sub-meshes numbered from 0, record 0 stays empty
    asp.textureNames = {"m_i_barrel"};
    AspSubMeshSpec s;
    s.positions = {{1, 2, 3}, {0, 0, 0}, {0, 1, 0}};
    s.corners = {{0, 0.25f, 0.5f}, {1, 1, 0}, {2, 0, 1}};
    s.materials = {{0, 0, 3, {{0, 1, 2}}}};
    asp.subMeshes.push_back(s);
    ArchiveBuilder objects;
    objects.AddFile("art/meshes/m_barrel.asp", asp.Bytes());
    const std::vector<std::byte> pixels(2 * 2 * 4, std::byte{0x80});
    objects.AddFile("art/bitmaps/m_i_barrel.raw", RawBytes(2, 2, pixels));
    ASSERT_TRUE(objects.Save(folder / "objects.dsres"));
    ASSERT_TRUE(ArchiveBuilder{}.Save(folder / "terrain.dsres"));
    terrainArchive = OpenArchive(folder / "terrain.dsres");
    objectsArchive = OpenArchive(folder / "objects.dsres");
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

TEST_F(PlaceableExport, ModelFileWithDummyRootOneNodePerMaterialAndTheTextures) {
  const ArchiveSet archives{*terrainArchive, *objectsArchive, shell};
  Placeable placeable;
  placeable.aspectName = "m_barrel";
  placeable.position = {0, 0, 1};
  placeable.scale = 2;
  WritePlaceableModel(placeable, run, "tds10_i0", archives);
  EXPECT_EQ(Written(), (std::vector<std::string>{"barrel.tga", "tds10_i0.mdl", "tds10_i0.pwk"}));
  // The walkmesh: a box round the placed vertices (0, 0, 1), (2, 4, 7), (0, 2, 1).
  EXPECT_EQ(*staged->Text("tds10_i0.pwk"),
            "# Kestrel NWN Placeable Walkmesh\r\n"
            "node dummy tds10_i0_pwk\r\n"
            "  parent tds10_i0\r\n"
            "  position 0 0 0\r\n"
            "  orientation 0 0 0 0\r\n"
            "endnode\r\n"
            "node trimesh tds10_i0_wg\r\n"
            "  parent tds10_i0_pwk\r\n"
            "  position 0 0 0\r\n"
            "  orientation 0 0 0 0\r\n"
            "  bitmap NULL\r\n"
            "  verts 8\r\n"
            "    0.000000 0.000000 1.000000\r\n"
            "    2.000000 0.000000 1.000000\r\n"
            "    0.000000 4.000000 1.000000\r\n"
            "    2.000000 4.000000 1.000000\r\n"
            "    0.000000 0.000000 7.000000\r\n"
            "    2.000000 0.000000 7.000000\r\n"
            "    0.000000 4.000000 7.000000\r\n"
            "    2.000000 4.000000 7.000000\r\n"
            "  faces 12\r\n"
            "    0 2 3 1 0 0 0 7\r\n"
            "    0 3 1 1 0 0 0 7\r\n"
            "    4 5 7 1 0 0 0 7\r\n"
            "    4 7 6 1 0 0 0 7\r\n"
            "    0 1 5 1 0 0 0 7\r\n"
            "    0 5 4 1 0 0 0 7\r\n"
            "    2 6 7 1 0 0 0 7\r\n"
            "    2 7 3 1 0 0 0 7\r\n"
            "    0 4 6 1 0 0 0 7\r\n"
            "    0 6 2 1 0 0 0 7\r\n"
            "    1 3 7 1 0 0 0 7\r\n"
            "    1 7 5 1 0 0 0 7\r\n"
            "endnode\r\n"
            "node dummy tds10_i0_pwk_use01\r\n"
            "  parent tds10_i0_pwk\r\n"
            "  position 1.000000 -0.500000 1.000000\r\n"
            "  orientation 0 0 0 0\r\n"
            "endnode\r\n"
            "node dummy tds10_i0_pwk_use02\r\n"
            "  parent tds10_i0_pwk\r\n"
            "  position 1.000000 4.500000 1.000000\r\n"
            "  orientation 0 0 0 0\r\n"
            "endnode\r\n");
  EXPECT_EQ(*staged->Text("tds10_i0.mdl"),
            "# Kestrel NWN Placeable Model\r\n"
            "filedependancy tds10_i0.max\r\n"
            "newmodel tds10_i0\r\n"
            "setsupermodel tds10_i0 NULL\r\n"
            "classification character\r\n"
            "setanimationscale 1\r\n"
            "beginmodelgeom tds10_i0\r\n"
            "node dummy tds10_i0\r\n"
            "  parent NULL\r\n"
            "endnode\r\n"
            "node trimesh node0\r\n"
            "  parent tds10_i0\r\n"
            "  position 0 0 0\r\n"
            "  orientation 0 0 0 0\r\n"
            "  scale 1.0\r\n"
            "  shininess 1.0\r\n"
            "  diffuse 1 1 1\r\n"
            "  ambient 1 1 1\r\n"
            "  specular 0 0 0\r\n"
            "  selfillumcolor 0 0 0\r\n"
            "  alpha 1.0\r\n"
            "  bitmap barrel\r\n"
            "  verts 3\r\n"
            "    2.000000 4.000000 7.000000\r\n"
            "    0.000000 0.000000 1.000000\r\n"
            "    0.000000 2.000000 1.000000\r\n"
            "  faces 1\r\n"
            "    0 1 2 1 0 1 2 1\r\n"
            "  tverts 3\r\n"
            "    0.250000 0.500000 0.000000\r\n"
            "    1.000000 0.000000 0.000000\r\n"
            "    0.000000 1.000000 0.000000\r\n"
            "endnode\r\n"
            "endmodelgeom tds10_i0\r\n"
            "donemodel tds10_i0\r\n");
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_TRUE(log.lines.empty());
}

TEST(PlaceableWalkmesh, TheBoxHoldsEveryCornerOfEverySubMeshAsPlacedAndFacesOut) {
  AspectMesh mesh;
  mesh.offset = {1, 0, 0};
  mesh.scale = -2;  // a mirrored placeable still gets its box the right way round
  mesh.subMeshes.push_back(WeightedSubMesh({{{1, 2, 3}, 0, 0}, {{0, 0, 0}, 0, 0}}, {{0, 0}}, {0}, {2}, {}));
  SubMesh plain;  // plain corners; one past the positions blocks nothing
  plain.positions = {{-1, -1, -1}};
  plain.corners = {{0, 0, 0}, {5, 0, 0}};
  mesh.subMeshes.push_back(plain);
  const std::optional<std::string> text = PlaceableWalkmeshText(mesh, "p");
  ASSERT_TRUE(text);
  // Placed corners (-1, -4, -6), (1, 0, 0), (3, 2, 2).
  const std::vector<std::string> verts = LinesStarting(*text, "    ");
  ASSERT_EQ(verts.size(), 8u + 12u);
  EXPECT_EQ(verts[0], "    -1.000000 -4.000000 -6.000000");
  EXPECT_EQ(verts[7], "    3.000000 2.000000 2.000000");
  EXPECT_EQ(LinesStarting(*text, "  position 1.000000"),
            (std::vector<std::string>{"  position 1.000000 -4.500000 -6.000000",
                                      "  position 1.000000 2.500000 -6.000000"}));

  // Every face's normal (right-hand rule) points away from the box's middle.
  std::vector<Vec3> corner;
  for (std::size_t i = 0; i < 8; ++i) {
    std::istringstream in(verts[i]);
    Vec3 v;
    in >> v.x >> v.y >> v.z;
    corner.push_back(v);
  }
  const Vec3 middle{1, -1, -2};
  for (std::size_t f = 8; f < verts.size(); ++f) {
    std::istringstream in(verts[f]);
    std::size_t a = 0, b = 0, c = 0;
    in >> a >> b >> c;
    const Vec3 normal = Cross(Sub(corner[b], corner[a]), Sub(corner[c], corner[a]));
    const Vec3 centroid{(corner[a].x + corner[b].x + corner[c].x) / 3, (corner[a].y + corner[b].y + corner[c].y) / 3,
                        (corner[a].z + corner[b].z + corner[c].z) / 3};
    EXPECT_GT(Dot(normal, Sub(centroid, middle)), 0) << verts[f];
  }

  EXPECT_FALSE(PlaceableWalkmeshText(AspectMesh{}, "p"));
}

TEST_F(PlaceableExport, ModelIsTheSameUnderACommaDecimalLocale) {
  const ArchiveSet archives{*terrainArchive, *objectsArchive, shell};
  Placeable placeable;
  placeable.aspectName = "m_barrel";
  placeable.position = {0.5f, 0, 1};
  placeable.scale = 1.5f;
  WritePlaceableModel(placeable, run, "tds10_i0", archives);
  const std::string expected = *staged->Text("tds10_i0.mdl");
  EXPECT_NE(expected.find("    0.250000 0.500000 0.000000\r\n"), std::string::npos) << expected;
  test::CommaDecimalLocale comma;
  if (!comma.Active()) GTEST_SKIP() << comma.Problem();
  WritePlaceableModel(placeable, run, "tds10_i0", archives);
  EXPECT_EQ(*staged->Text("tds10_i0.mdl"), expected);
}

TEST_F(PlaceableExport, NothingForAMissingAspectOrAModelThatCannotBeWritten) {
  const ArchiveSet archives{*terrainArchive, *objectsArchive, shell};
  Placeable missing;
  missing.aspectName = "m_nothing";
  WritePlaceableModel(missing, run, "tds10_i1", archives);
  EXPECT_EQ(log.lines, std::vector<std::string>{"not found aspect m_nothing"});
  Placeable barrel;
  barrel.aspectName = "m_barrel";
  WritePlaceableModel(barrel, run, "bad/name", archives);
  EXPECT_TRUE(Written().empty());  // not even the texture of the model that failed
  EXPECT_FALSE(staged->Health());
}

}  // namespace
}  // namespace kn
