/*
 * Builds small node files in memory, parses them and compares the mesh or the refusal with values
 * worked out by hand. Nearly all the parsing tests start from one shared two-group node and change
 * the builder before its bytes are made, so a failure points at that change. The axis conversion
 * is pinned first, since later tests state positions, normals and bounds in converted axes. The
 * rest cover face numbering, names cut to length, counts that do not fit the data, truncation and
 * the reported reason.
 */
#include "dsres/NodeMesh.h"

#include <gtest/gtest.h>

#include "tools/formats/SnoWriter.h"

namespace kn {
namespace {

// A node of one door, one spot, four vertices and two texture groups, the
// first with two triangles.
SnoBuilder TwoGroupNode() {
  // The counts fit exactly, and the refusal tests depend on that. The second group starts at
  // vertex 1 and has 3 vertices, so it ends at the last of the four; 6 and 3 indices give 2 + 1 =
  // 3 faces. One more vertex in that group or one face fewer must make the node fail.
  SnoBuilder b;
  b.AddDoor({7, {1, 2, 3}, kIdentity3, {10, 20}});
  b.AddSpot({kIdentity3, {4, 5, 6}, "spot_a"});
  b.AddVertex({{1, 2, 3}, {0, 1, 0}, 0xff00ff00, 0.25f, 0.75f});
  b.AddVertex({{0, 0, 0}});
  b.AddVertex({{4, 0, 0}});
  b.AddVertex({{0, 0, -4}});
  b.AddGroup({"b_t_abc01_floor", 0, 4, {0, 1, 2, 1, 2, 3}, std::nullopt});
  b.AddGroup({"b_t_abc01_wall", 1, 3, {0, 1, 2}, std::nullopt});
  return b;
}

TEST(NodeMesh, ConvertsPointsDirectionsAndOrientations) {
  EXPECT_EQ(ToNwnAxes(Vec3{1, 2, 3}), (Vec3{1, -3, 2}));
  EXPECT_EQ(ToNwnAxes(Vec3{0, 1, 0}), (Vec3{0, 0, 1}));
  EXPECT_EQ(ToNwnAxes(kIdentity3), kIdentity3);
  // P M P^T with P mapping (x, y, z) to (x, -z, y).
  Mat3 m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Row and column 1 take the file's z negated, row and column 2 its y. The old 9 moves to the
  // middle with its two sign changes cancelling, while the 7 beside it gets one and becomes -7.
  // Nine different entries make a transposed or half-converted matrix show up.
  Mat3 expected = {1, -3, 2, -7, 9, -8, 4, -6, 5};
  EXPECT_EQ(ToNwnAxes(m), expected);
}

TEST(NodeMesh, ParsesEveryRecordInOurAxes) {
  SnoBuilder b = TwoGroupNode();
  // Unlike the identity of the other records, this quarter turn changes under the conversion, to
  // {0, 0, 1, 0, 1, 0, -1, 0, 0}, so an orientation stored just as read would be noticed.
  b.AddSpot({{0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 1}, "spot_b"});
  auto mesh = ParseNodeMesh(b.Bytes(), "t_abc01_floor.sno");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->name, "t_abc01_floor.sno");
  EXPECT_EQ(mesh->textureSet, "abc01");
  EXPECT_EQ(mesh->doorCount, 1);
  EXPECT_EQ(mesh->spotCount, 2);
  EXPECT_EQ(mesh->vertexCount, 4);
  EXPECT_EQ(mesh->faceCount, 3);
  EXPECT_EQ(mesh->groupCount, 2);

  ASSERT_EQ(mesh->doors.size(), 1u);
  EXPECT_EQ(mesh->doors[0].id, 7u);
  EXPECT_EQ(mesh->doors[0].position, (Vec3{1, -3, 2}));
  EXPECT_EQ(mesh->doors[0].orientation, kIdentity3);
  EXPECT_EQ(mesh->doors[0].values, (std::vector<std::uint32_t>{10, 20}));

  ASSERT_EQ(mesh->spots.size(), 2u);
  EXPECT_EQ(mesh->spots[0].name, "spot_a");
  EXPECT_EQ(mesh->spots[0].position, (Vec3{4, -6, 5}));
  EXPECT_EQ(mesh->spots[1].name, "spot_b");
  EXPECT_EQ(mesh->spots[1].orientation, ToNwnAxes(Mat3{0, 1, 0, -1, 0, 0, 0, 0, 1}));

  ASSERT_EQ(mesh->vertices.size(), 4u);
  EXPECT_EQ(mesh->vertices[0].position, (Vec3{1, -3, 2}));
  EXPECT_EQ(mesh->vertices[0].normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(mesh->vertices[0].colour, 0xff00ff00u);
  EXPECT_EQ(mesh->vertices[0].u, 0.25f);
  EXPECT_EQ(mesh->vertices[0].v, 0.75f);

  ASSERT_EQ(mesh->groups.size(), 2u);
  EXPECT_EQ(mesh->groups[0].textureName, "b_t_abc01_floor");
  EXPECT_EQ(mesh->groups[0].indices, (std::vector<std::uint16_t>{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(mesh->groups[0].firstFace, 0);
  EXPECT_EQ(mesh->groups[1].textureName, "b_t_abc01_wall");
  EXPECT_EQ(mesh->groups[1].firstVertex, 1);
  EXPECT_EQ(mesh->groups[1].vertexCount, 3);
  // A group's first face is the number of triangles in the groups before it: 6 indices / 3 = 2.
  EXPECT_EQ(mesh->groups[1].firstFace, 2);
  // One material per face of the whole node, not per group.
  EXPECT_EQ(mesh->faceMaterials, (std::vector<std::uint32_t>(3, 0)));
}

// Each corner goes through the point conversion on its own, so a caller that needs a minimum and a
// maximum has to compare the two corners axis by axis.
TEST(NodeMesh, BoundsCornersAreConvertedNotReordered) {
  SnoBuilder b = TwoGroupNode();
  b.boundsMin = Vec3{-1, -2, -3};
  b.boundsMax = Vec3{1, 2, 3};
  auto mesh = ParseNodeMesh(b.Bytes(), "t_abc01_floor");
  ASSERT_TRUE(mesh);
  // File z becomes -y: corner 1 now holds the larger y.
  EXPECT_EQ(mesh->bounds1, (Vec3{-1, 3, -2}));
  EXPECT_EQ(mesh->bounds2, (Vec3{1, -3, 2}));
}

TEST(NodeMesh, GroupsWithoutWholeTrianglesAdvanceByTheirTriangles) {
  SnoBuilder b = TwoGroupNode();
  // A group without indices takes no faces, so it and the group after it both start at face 2.
  b.groups.insert(b.groups.begin() + 1, SnoGroup{"b_t_abc01_empty", 0, 4, {}, std::nullopt});
  // I = 4 declares one triangle and one stray index; only the triangle is stored.
  b.groups.insert(b.groups.begin() + 2, SnoGroup{"b_t_abc01_odd", 0, 4, {3, 2, 1}, 4});
  auto mesh = ParseNodeMesh(b.Bytes(), "t_abc01_floor");
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->groups.size(), 4u);
  EXPECT_TRUE(mesh->groups[1].indices.empty());
  EXPECT_EQ(mesh->groups[1].TriangleCount(), 0);
  EXPECT_EQ(mesh->groups[1].firstFace, 2);
  EXPECT_EQ(mesh->groups[2].indexCount, 4);
  EXPECT_EQ(mesh->groups[2].indices, (std::vector<std::uint16_t>{3, 2, 1}));
  EXPECT_EQ(mesh->groups[2].firstFace, 2);
  // The group after the odd one is read from the right place.
  EXPECT_EQ(mesh->groups[3].textureName, "b_t_abc01_wall");
  EXPECT_EQ(mesh->groups[3].firstFace, 3);
  // 2 + 0 + 1 + 1 triangles: the stray index adds no face.
  EXPECT_EQ(mesh->faceMaterials.size(), 4u);
}

TEST(NodeMesh, TextureSetAndNamesAreCutToTheirStorage) {
  struct Row {
    std::string nodeName, set, storedName;
  };
  // The set is the text between the first two underscores, at most 9 characters, and empty when
  // there is no second underscore. A node name keeps 49 characters: 4 + 60 is cut to 4 + 45.
  const Row rows[] = {
      {"t_abc01_floor.sno", "abc01", "t_abc01_floor.sno"},
      {"t_abcdefghijkl_floor", "abcdefghi", "t_abcdefghijkl_floor"},
      {"t_nounderscore", "", "t_nounderscore"},
      {"t", "", "t"},
      {"", "", ""},
      {"t_x_" + std::string(60, 'n'), "x", "t_x_" + std::string(45, 'n')},
  };
  // One file serves all rows, because the mesh name and the texture set come from the name passed
  // in, not from the bytes.
  auto bytes = TwoGroupNode().Bytes();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.nodeName);
    auto mesh = ParseNodeMesh(bytes, row.nodeName);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->textureSet, row.set);
    EXPECT_EQ(mesh->name, row.storedName);
  }

  SnoBuilder b = TwoGroupNode();
  // Names inside the file keep 51 characters, two more than the node name. The wall group checked
  // last shows that the reader still moves past the whole 70 stored characters, not just the part
  // it keeps.
  b.spots[0].name = std::string(70, 's');
  b.groups[0].textureName = std::string(70, 't');
  auto mesh = ParseNodeMesh(b.Bytes(), "t_abc01_floor");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->spots[0].name, std::string(51, 's'));
  EXPECT_EQ(mesh->groups[0].textureName, std::string(51, 't'));
  EXPECT_EQ(mesh->groups[1].textureName, "b_t_abc01_wall");
}

TEST(NodeMesh, RejectsFilesThatDoNotHoldTheirCounts) {
  struct Row {
    const char* what;
    void (*spoil)(SnoBuilder&);
  };
  const Row rows[] = {
      {"negative door count", [](SnoBuilder& b) { b.doorCount = -1; }},
      {"negative spot count", [](SnoBuilder& b) { b.spotCount = -1; }},
      {"negative vertex count", [](SnoBuilder& b) { b.vertexCount = -5; }},
      {"negative face count", [](SnoBuilder& b) { b.faceCount = -1; }},
      {"negative group count", [](SnoBuilder& b) { b.groupCount = -1; }},
      {"more doors than bytes", [](SnoBuilder& b) { b.doorCount = 1000000; }},
      {"more vertices than bytes", [](SnoBuilder& b) { b.vertexCount = 0x7fffffff; }},
      {"one group too many", [](SnoBuilder& b) { b.groupCount = 3; }},
      {"face count below the groups' triangles", [](SnoBuilder& b) { b.faceCount = 2; }},
      {"face count beyond the file", [](SnoBuilder& b) { b.faceCount = 0x7fffffff; }},
      {"index past the group's vertices", [](SnoBuilder& b) { b.groups[1].indices[2] = 3; }},
      {"group past the vertex list", [](SnoBuilder& b) { b.groups[1].vertexCount = 4; }},
      {"negative first vertex", [](SnoBuilder& b) { b.groups[1].firstVertex = -1; }},
      {"negative index count", [](SnoBuilder& b) { b.groups[1].indexCount = -3; b.groups[1].indices.clear(); }},
      {"index count beyond the file", [](SnoBuilder& b) { b.groups[1].indexCount = 3000; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh node for each row, so that one spoilt count cannot be the reason a later row is
    // refused.
    SnoBuilder b = TwoGroupNode();
    row.spoil(b);
    EXPECT_FALSE(ParseNodeMesh(b.Bytes(), "t_abc01_floor"));
  }

  // The first door's value count n follows its 52 fixed bytes after the header.
  auto bytes = TwoGroupNode().Bytes();
  // Patched in the finished bytes: offsets 140 to 143 become all ones, which is -1 or 4294967295
  // depending on the sign, and neither count can be met.
  for (std::size_t i = 0; i < 4; ++i) bytes[88 + 52 + i] = std::byte{0xff};
  EXPECT_FALSE(ParseNodeMesh(bytes, "t_abc01_floor"));
}

TEST(NodeMesh, RejectsEveryTruncation) {
  auto bytes = TwoGroupNode().Bytes();
  // The whole file has to parse first, or the loop could pass for a reason other than the missing
  // bytes.
  ASSERT_TRUE(ParseNodeMesh(bytes, "n"));
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(ParseNodeMesh(std::span(bytes).first(size), "n"));
  }
}

// A refused node says what does not fit and where it starts.
TEST(NodeMesh, RefusalNamesThePartAndItsOffset) {
  struct Row {
    const char* what;
    void (*spoil)(SnoBuilder&);
    std::size_t keep;  // bytes kept; 0: all
    std::string reasonStart;
    std::optional<std::uint64_t> offset;
  };
  const Row rows[] = {
      {"cut in the header", [](SnoBuilder&) {}, 40, "too short for the header of a node (40 bytes)", 0},
      {"more doors than bytes", [](SnoBuilder& b) { b.doorCount = 1000000; }, 0, "too short for its 1000000 doors", 88},
      {"index past the group's vertices", [](SnoBuilder& b) { b.groups[1].indices[2] = 3; }, 0,
       "texture group 1 names vertex 3 of its 3", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SnoBuilder b = TwoGroupNode();
    row.spoil(b);
    auto bytes = b.Bytes();
    if (row.keep) bytes.resize(row.keep);
    auto mesh = ParseNodeMeshWithReason(bytes, "t_abc01_floor");
    ASSERT_FALSE(mesh);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the message is left open.
    EXPECT_EQ(mesh.error().reason.rfind(row.reasonStart, 0), 0u) << mesh.error().reason;
    if (row.offset) {
      EXPECT_EQ(mesh.error().offset, row.offset);
    } else {
      // Without a fixed offset in the row, it only has to be present and lie inside the file.
      EXPECT_LT(*mesh.error().offset, bytes.size());
    }
  }
}

}  // namespace
}  // namespace kn
