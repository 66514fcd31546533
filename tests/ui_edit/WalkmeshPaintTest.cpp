#include "ui/edit/WalkmeshPaint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dsres/NodeMesh.h"
#include "project/Project.h"
#include "project/Scene.h"
#include "support/CaseName.h"

namespace kn {
namespace {

// Ten faces, but two texture groups whose records claim 18 indices (six
// faces) each: the second group's record runs past the face array.
NodeMesh OverclaimingNode() {
  NodeMesh node;
  node.faceCount = 10;
  node.faceMaterials.assign(10, 0);
  for (int g = 0; g < 2; ++g) {
    TextureGroup group;
    group.textureName = "b_t_grs01_floor";
    group.vertexCount = 3;
    group.indexCount = 18;
    group.indices.assign(18, 0);
    group.firstFace = 6 * g;
    node.groups.push_back(group);
  }
  node.groupCount = 2;
  return node;
}

constexpr std::uint32_t kStone = 4;
constexpr std::uint32_t kStoneBySecondGroup = 4 | 1u << 16;

struct PaintCase {
  const char* what;
  bool wholeGroup;
  int group, face;
  std::vector<std::uint32_t> expected;
};

class PaintClickTable : public testing::TestWithParam<PaintCase> {};

TEST_P(PaintClickTable, WritesTheMaterialAndGroupIntoThePaintedFacesOnly) {
  const PaintCase& c = GetParam();
  NodeMesh node = OverclaimingNode();
  const int painted = PaintClick(FacePick{&node, c.group, c.face}, static_cast<int>(kStone), c.wholeGroup);
  EXPECT_EQ(node.faceMaterials, c.expected);
  EXPECT_EQ(node.faceMaterials.size(), 10u);
  int changed = 0;
  for (std::uint32_t entry : c.expected)
    changed += entry != 0;
  EXPECT_EQ(painted, changed);
}

constexpr std::uint32_t S1 = kStone;
constexpr std::uint32_t S2 = kStoneBySecondGroup;

INSTANTIATE_TEST_SUITE_P(
    WalkmeshPaint, PaintClickTable,
    testing::Values(
        PaintCase{"FaceOfTheFirstGroup", false, 0, 2, {0, 0, S1, 0, 0, 0, 0, 0, 0, 0}},
        PaintCase{"FaceOfTheSecondGroupCountsFromItsFirstFace", false, 1, 1, {0, 0, 0, 0, 0, 0, 0, S2, 0, 0}},
        PaintCase{"SurfaceOfTheFirstGroup", true, 0, 3, {S1, S1, S1, S1, S1, S1, 0, 0, 0, 0}},
        // Its record claims entries 6 to 11; the node holds 6 to 9.
        PaintCase{"SurfacePastTheFaceArrayIsBounded", true, 1, 0, {0, 0, 0, 0, 0, 0, S2, S2, S2, S2}},
        PaintCase{"FacePastTheFaceArrayPaintsNothing", false, 1, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Face 6 of the first group would be the second group'S1 first face.
        PaintCase{"FacePastItsGroupPaintsNothing", false, 0, 6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        PaintCase{"GroupPastTheGroupsPaintsNothing", true, 2, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}),
    test::CaseName());

TEST(PaintClick, AMissPaintsNothingAndNoneReplacesAMaterial) {
  NodeMesh node = OverclaimingNode();
  EXPECT_EQ(PaintClick(std::nullopt, 3, true), 0);
  EXPECT_EQ(node.faceMaterials, std::vector<std::uint32_t>(10, 0));

  PaintClick(FacePick{&node, 1, 0}, 3, false);
  EXPECT_EQ(node.faceMaterials[6], 3u | 1u << 16);
  // "0- None" clears the material; the group it was painted through stays recorded.
  PaintClick(FacePick{&node, 1, 0}, 0, false);
  EXPECT_EQ(node.faceMaterials[6], 1u << 16);
}

TEST(PaintClick, FaceAndSurfaceReachTheTileThroughTheNextCommit) {
  auto node = std::make_shared<NodeMesh>(OverclaimingNode());
  SceneList scene = BuildNodeParts(node, 0);
  PaintClick(FacePick{node.get(), 0, 4}, 9, false);  // "9- Carpet" on one face
  PaintClick(FacePick{node.get(), 1, 2}, 6, true);   // "6- Water" on the second group

  Tile tile;
  CommitSceneToTile(tile, scene);
  ASSERT_EQ(tile.nodes.size(), 1u);
  const std::uint32_t water = 6 | 1u << 16;
  EXPECT_EQ(tile.nodes[0].surfaces, (std::vector<std::uint32_t>{0, 0, 0, 0, 9, 0, water, water, water, water}));
}

}  // namespace
}  // namespace kn
