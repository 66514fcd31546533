// Nodes of a tile that cannot be read stay in the project: every commit puts
// them back where they were, and saving writes them again byte for byte.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/Files.h"
#include "project/ProjectFile.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "project/KeptNodes.h"
#include "ui/QtShell.h"
#include "ui/Trees.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"

namespace kn {
namespace {

std::shared_ptr<NodeMesh> Mesh(const std::string& name) {
  auto mesh = std::make_shared<NodeMesh>();
  mesh->name = name;
  mesh->faceCount = 1;
  mesh->faceMaterials = {0};
  return mesh;
}

TileNode Unread(const std::string& name) {
  TileNode node = test::PlacedNode(name, 5, 0x00020007);
  node.reserved = 0;
  return node;
}

// The tile was loaded as A, X, B, Y with X and Y unread; the scene then
// changed as the row says.
struct CommitCase {
  const char* what;
  std::vector<std::string> scene;  // "A", "B" or a new node's name
  std::vector<std::string> expected;
};

void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.what; }

class CommitEditedTileTable : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommitEditedTileTable, PutsUnreadNodesBackAfterTheNodeTheyFollowed) {
  const CommitCase& c = GetParam();
  auto a = Mesh("A"), b = Mesh("B");
  Tile tile;
  KeptNodes kept;
  tile.id = 1;
  kept.tileId = tile.id;
  kept.order.push_back({a, std::nullopt});
  kept.order.push_back({{}, Unread("X")});
  kept.order.push_back({b, std::nullopt});
  kept.order.push_back({{}, Unread("Y")});
  SceneList scene;
  for (const std::string& name : c.scene)
    AppendToScene(scene, BuildNodeParts(name == "A" ? a : name == "B" ? b : Mesh(name), 0));
  CommitEditedTile(tile, scene, kept);
  std::vector<std::string> names;
  for (const TileNode& node : tile.nodes) names.push_back(node.meshName);
  EXPECT_EQ(names, c.expected) << c.what;
  for (const TileNode& node : tile.nodes) {
    if (node.meshName == "X" || node.meshName == "Y") {
      EXPECT_EQ(node.surfaces, std::vector<std::uint32_t>{0x00020007});
    }
  }

  // Kept nodes of another tile are not put into this one.
  Tile other;
  other.id = 2;
  CommitEditedTile(other, scene, kept);
  EXPECT_EQ(other.nodes.size(), c.scene.size());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, CommitEditedTileTable,
    ::testing::Values(CommitCase{"unchanged", {"A", "B"}, {"A", "X", "B", "Y"}},
                      CommitCase{"firstNodeDeleted", {"B"}, {"X", "B", "Y"}},
                      CommitCase{"secondNodeDeleted", {"A"}, {"A", "X", "Y"}},
                      CommitCase{"everythingDeleted", {}, {"X", "Y"}},
                      CommitCase{"aNodeAttached", {"A", "B", "N"}, {"A", "X", "B", "Y", "N"}},
                      CommitCase{"firstNodeMovedToTheEnd", {"B", "A"}, {"B", "Y", "A", "X"}}),
    test::CaseName());

// Tile #0 has six nodes of which two (the second and the fifth) are not in
// the archive; the feature "Méadow" (its name's é the one byte E9, as the
// project holds it) has one node that is not there either.
class UnreadNodes : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteTestArchives(folder);
    Tile& first = AppendTile(original);
    first.nodes = {test::PlacedNode(test::kNodeA, 0, 1),  Unread("t_gone01_lost-a"),
                   test::PlacedNode(test::kNodeB, 12, 3), test::PlacedNode(test::kNodeC, 24, 4),
                   Unread("t_gone01_lost-b"),             test::PlacedNode(test::kNodeA, 36, 1)};
    first.nodes[4].surfaces = {1, 2, 3};
    first.nodes[4].faceCount = 3;
    first.nodes[4].reserved = 77;
    Tile& cliff = AppendTile(original);
    cliff.name = "M\xE9" "adow";
    cliff.isTerrain = 0;
    cliff.nodes = {Unread("t_gone01_lost-c")};
    path = test::WriteProject(folder, "damaged.knw", original);
    harness = std::make_unique<test::WindowHarness>(folder.Path());
    harness->Show();
    harness->Window().OpenProject(path.string());
    harness->Window().Projects().expandAll();
  }
  void Select(ProjectTree::Group group) {
    ProjectTree& tree = harness->Window().Projects();
    QTreeWidgetItem* item = tree.GroupItem(group)->child(0);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
  }
  std::vector<std::byte> SaveAs(const std::string& name) {
    harness->shell.files.push_back((folder / name).string());
    test::TriggerMenu(harness->Window(), "actionSaveAs");
    return ReadWholeFile(folder / name).value_or(std::vector<std::byte>{});
  }

  test::TempFolder folder{"uikept"};
  Project original;
  std::filesystem::path path;
  std::unique_ptr<test::WindowHarness> harness;
};

TEST_F(UnreadNodes, AreReportedOncePerTileAndSavedAgainUnchanged) {
  ASSERT_EQ(harness->shell.messages.size(), 1u);
  EXPECT_EQ(harness->shell.messages[0].text,
            "Tile \"Tile #0\": 2 of its 6 nodes could not be read from the terrain archive.\n"
            "They are not shown and not built, but kept in the project unchanged and saved with it.");
  EXPECT_EQ(harness->shell.messages[0].caption, "Error");
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 4u);

  Select(ProjectTree::kFeatures);
  ASSERT_EQ(harness->shell.messages.size(), 2u);
  // The byte is the letter é wherever the name is shown: in the tree and in the message.
  EXPECT_EQ(harness->Window().Projects().GroupItem(ProjectTree::kFeatures)->child(0)->text(0),
            QStringLiteral(u"Méadow"));
  EXPECT_TRUE(QtText(harness->shell.messages[1].text).startsWith(QStringLiteral(u"Tile \"Méadow\": 1 of its 1 nodes")))
      << harness->shell.messages[1].text;
  Select(ProjectTree::kTerrain);
  Select(ProjectTree::kTerrain);
  Select(ProjectTree::kFeatures);
  EXPECT_EQ(harness->shell.messages.size(), 2u);

  EXPECT_EQ(SaveAs("saved.knw"), EncodeProject(original));
}

TEST_F(UnreadNodes, SurviveEditsAndTheBuildsCommit) {
  // Paint the first shown node (the tile's first) and save: only that changes.
  harness->scene.front().nodeMesh->faceMaterials[0] = 0x0000000A;
  Project expected = std::move(*DecodeProject(EncodeProject(original)));
  expected.tiles[0]->nodes[0].surfaces = {0x0000000A};
  EXPECT_EQ(SaveAs("painted.knw"), EncodeProject(expected));

  // Create HAK commits first; declining the build leaves all six nodes.
  harness->shell.answers = {false};
  test::TriggerMenu(harness->Window(), "actionCreateHak");
  EXPECT_EQ(harness->project.tiles[0]->nodes.size(), 6u);
  EXPECT_EQ(harness->project.tiles[0]->nodes[4].reserved, 77);
}

}  // namespace
}  // namespace kn
