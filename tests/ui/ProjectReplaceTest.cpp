// New and Open while a scene is shown and nodes are picked and pending: the
// tree is rebuilt over the new records and nothing points into the old ones
// (run under AddressSanitizer in CI).
#include <gtest/gtest.h>

#include <QTest>

#include <fstream>

#include "project/ProjectFile.h"
#include "support/TempFolder.h"
#include "ui/Trees.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"

namespace kn {
namespace {

class ProjectReplace : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteTestArchives(folder);
    Project first;
    first.prefix = "abcde";
    first.transition = 9;
    Tile& tile = AppendTile(first);
    tile.nodes = {test::PlacedNode(test::kNodeA, 0, 1), test::PlacedNode(test::kNodeB, 12, 3)};
    Placeable& placeable = AppendPlaceable(first);
    placeable.aspectName = "m_box";
    firstPath = test::WriteProject(folder, "first.knw", first);
    Project second;
    for (const char* name : {"Zeta", "Eta"}) {
      Tile& t = AppendTile(second);
      t.name = name;
      t.nodes = {test::PlacedNode(test::kNodeC, 0, 4)};
    }
    secondPath = test::WriteProject(folder, "second.knw", second);

    harness = std::make_unique<test::WindowHarness>(folder.Path());
    harness->Show();
    harness->Window().OpenProject(firstPath.string());
  }

  // A node picked and another pending in the live scene.
  void StartAttaching() {
    UiState& ui = harness->Window().Ui();
    ui.pickedNode = harness->scene.front().nodeMesh.get();
    ResourceTree& resources = harness->Window().Resources();
    resources.expandAll();
    QTreeWidgetItem* entry = resources.topLevelItem(0)->child(2)->child(0);
    QTest::mouseClick(resources.viewport(), Qt::LeftButton, {}, resources.visualItemRect(entry).center());
    ASSERT_NE(ui.pendingNode, nullptr);
    ASSERT_EQ(test::SceneNodes(harness->scene).size(), 3u);
  }

  // On an empty tile the first node entry becomes the whole scene, pending.
  void StartAttachingOnEmptyTile() {
    ResourceTree& resources = harness->Window().Resources();
    resources.expandAll();
    QTreeWidgetItem* entry = resources.topLevelItem(0)->child(0)->child(1);
    QTest::mouseClick(resources.viewport(), Qt::LeftButton, {}, resources.visualItemRect(entry).center());
    ASSERT_NE(harness->Window().Ui().pendingNode, nullptr);
    ASSERT_EQ(test::SceneNodes(harness->scene).size(), 1u);
  }

  // Every item of the project tree carries a record of the current project.
  void ExpectTreeOverProject() {
    ProjectTree& tree = harness->Window().Projects();
    std::size_t tiles = 0, placeables = 0;
    for (int g = 0; g < 3; ++g) {
      QTreeWidgetItem* group = tree.topLevelItem(g);
      for (int i = 0; i < group->childCount(); ++i) {
        const bool tile = ProjectTree::TileOf(group->child(i), harness->project) != nullptr;
        const bool placeable = ProjectTree::PlaceableOf(group->child(i), harness->project) != nullptr;
        EXPECT_TRUE(tile || placeable) << group->child(i)->text(0).toStdString();
        tiles += tile;
        placeables += placeable;
      }
    }
    EXPECT_EQ(tiles, harness->project.tiles.size());
    EXPECT_EQ(placeables, harness->project.placeables.size());
  }

  test::TempFolder folder{"uireplace"};
  std::filesystem::path firstPath, secondPath;
  std::unique_ptr<test::WindowHarness> harness;
};

TEST_F(ProjectReplace, OpenWhileAttachingRebuildsTheTreeOverTheNewProject) {
  StartAttaching();
  harness->shell.files.push_back(secondPath.string());
  harness->shell.buttonAnswers.push_back(1);  // the attached node: Discard
  test::TriggerMenu(harness->Window(), "actionOpen");
  EXPECT_EQ(harness->shell.asked.size(), 1u);
  EXPECT_EQ(harness->settings.curPath, secondPath.string());
  ExpectTreeOverProject();
  UiState& ui = harness->Window().Ui();
  EXPECT_EQ(ui.pickedNode, nullptr);
  EXPECT_EQ(ui.pendingNode, nullptr);
  // The first Terrain child in sorted order is the edited tile.
  ProjectTree& tree = harness->Window().Projects();
  QTreeWidgetItem* eta = tree.GroupItem(ProjectTree::kTerrain)->child(0);
  EXPECT_EQ(eta->text(0).toStdString(), "Eta");
  EXPECT_EQ(tree.SelectedItem(), eta);
  ASSERT_NE(harness->project.currentTile, nullptr);
  EXPECT_EQ(harness->project.currentTile->name, "Eta");
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 1u);
  // The old project's edits were not written anywhere, and clicking on goes on.
  tree.expandAll();
  QTreeWidgetItem* zeta = tree.GroupItem(ProjectTree::kTerrain)->child(1);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(zeta).center());
  EXPECT_EQ(harness->project.currentTile->name, "Zeta");
}

TEST_F(ProjectReplace, NewWhileAPlaceableIsShownLeavesOneEmptyTile) {
  ProjectTree& tree = harness->Window().Projects();
  tree.expandAll();
  QTreeWidgetItem* item = tree.GroupItem(ProjectTree::kPlaceables)->child(0);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
  ASSERT_NE(harness->project.currentPlaceable, nullptr);
  ASSERT_EQ(harness->scene.size(), 1u);

  test::TriggerMenu(harness->Window(), "actionNew");
  ExpectTreeOverProject();
  ASSERT_EQ(harness->project.tiles.size(), 1u);
  EXPECT_TRUE(harness->project.placeables.empty());
  EXPECT_EQ(harness->project.hakName, "KestrelNWN");
  EXPECT_EQ(harness->project.prefix, "tds10");
  EXPECT_EQ(harness->project.transition, 4);
  EXPECT_TRUE(harness->shell.questions.empty());  // no question asked
  EXPECT_EQ(harness->project.currentTile, harness->project.tiles[0].get());
  EXPECT_EQ(harness->project.currentPlaceable, nullptr);
  EXPECT_TRUE(harness->scene.empty());
  EXPECT_EQ(tree.SelectedItem()->text(0).toStdString(), "Tile #0");
  EXPECT_EQ(harness->Window().Ui().viewMode, ViewMode::TileView);

  // New again while attaching, then Open: each drops the live scene once.
  StartAttachingOnEmptyTile();
  harness->shell.buttonAnswers.push_back(1);
  test::TriggerMenu(harness->Window(), "actionNew");
  EXPECT_TRUE(harness->scene.empty());
  harness->shell.files.push_back(firstPath.string());
  test::TriggerMenu(harness->Window(), "actionOpen");
  ExpectTreeOverProject();
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 2u);
}

TEST_F(ProjectReplace, AFileThatIsNoProjectChangesNothing) {
  const Tile* before = harness->project.currentTile;
  const std::filesystem::path bad = folder / "bad.knw";
  {
    std::ofstream(bad) << "nothing";
  }
  harness->shell.files.push_back(bad.string());
  test::TriggerMenu(harness->Window(), "actionOpen");
  ASSERT_EQ(harness->shell.messages.size(), 1u);
  EXPECT_EQ(harness->shell.messages[0].text, "Invalid File: " + bad.string() + ": not a Kestrel NWN project (it starts with \"noth\", a project with \"V0.1\" or \"V0.2\"): open a .knw file saved by Kestrel NWN");
  EXPECT_EQ(harness->project.currentTile, before);
  ExpectTreeOverProject();
  // A cancelled chooser does nothing at all.
  test::TriggerMenu(harness->Window(), "actionOpen");
  EXPECT_EQ(harness->project.currentTile, before);
}

}  // namespace
}  // namespace kn
