// The two trees: how they are filled and sorted, and what a click does once
// Qt's selection-on-press is taken into account.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "dsres/ResourceArchive.h"
#include "project/ProjectFile.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"
#include "ui/Trees.h"
#include "ui/support/WindowHarness.h"

namespace kn {
namespace {

using test::WindowHarness;

// Each item as "  " per level + text + " [kind]".
void Describe(const QTreeWidgetItem* item, int depth, std::vector<std::string>& out) {
  const int kind = ResourceTree::KindOf(item);
  out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + item->text(0).toStdString() +
                (kind ? std::string(" [") + static_cast<char>(kind) + "]" : std::string()));
  for (int i = 0; i < item->childCount(); ++i) Describe(item->child(i), depth + 1, out);
}

std::vector<std::string> Describe(const QTreeWidget& tree) {
  std::vector<std::string> out;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) Describe(tree.topLevelItem(i), 0, out);
  return out;
}

TEST(ResourceTree, ListsNodesAndAspectsInArchiveOrderWithEmptyFolders) {
  test::TempFolder folder("uitree");
  ASSERT_TRUE(folder);
  test::WriteTestArchives(folder);
  WindowHarness harness(folder.Path());
  const std::vector<std::string> expected{
      "terrain",     "  grass",  "    t_grs01_floor-a.sno [s]", "    t_grs01_floor-b.sno [s]",
      "  empty",     "  rock",   "    t_rck01_wall-a.sno [s]",  "items",
      "  m_box.asp [a]", "  m_crate.asp [a]"};
  EXPECT_EQ(Describe(harness.Window().Resources()), expected);
}

TEST(ResourceTree, AMissingRootIsLeftOut) {
  test::TempFolder folder("uiroot");
  ASSERT_TRUE(folder);
  ArchiveBuilder terrain;  // "art" without "terrain"
  terrain.AddFile("art/bitmaps/x.raw", std::string_view("x"));
  terrain.Save(folder / "Terrain.dsres");
  ArchiveBuilder objects;
  objects.AddFile("art/meshes/items/m_box.asp", test::BoxAspect());
  objects.Save(folder / "Objects.dsres");
  WindowHarness harness(folder.Path());
  EXPECT_EQ(Describe(harness.Window().Resources()), (std::vector<std::string>{"items", "  m_box.asp [a]"}));

  // FindChildEntry matches whole names, case and all.
  auto archive = OpenArchive(folder / "Objects.dsres");
  const ResourceEntry* art = FindChildEntry("art", &archive->Root());
  ASSERT_NE(art, nullptr);
  EXPECT_EQ(FindChildEntry("Meshes", art), nullptr);
  EXPECT_EQ(FindChildEntry("mesh", art), nullptr);
  EXPECT_NE(FindChildEntry("meshes", art), nullptr);
  EXPECT_EQ(FindChildEntry("art", nullptr), nullptr);
}

TEST(ProjectTree, SortsAGroupByTextAfterInsertAndRename) {
  ProjectTree tree;
  tree.Reset();
  Tile b, a, c;
  b.name = "beta";
  a.name = "Alpha";
  c.name = "gamma";
  tree.InsertTile(b, ProjectTree::kFeatures);
  tree.InsertTile(a, ProjectTree::kFeatures);
  QTreeWidgetItem* gamma = tree.InsertTile(c, ProjectTree::kFeatures);
  const auto texts = [&] {
    std::vector<std::string> out;
    QTreeWidgetItem* group = tree.GroupItem(ProjectTree::kFeatures);
    for (int i = 0; i < group->childCount(); ++i) out.push_back(group->child(i)->text(0).toStdString());
    return out;
  };
  EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  gamma->setText(0, "Aardvark");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Alpha", "beta", "Aardvark"}));  // only sorted when asked
  tree.SortGroup(ProjectTree::kFeatures);
  EXPECT_EQ(texts(), (std::vector<std::string>{"Aardvark", "Alpha", "beta"}));
  EXPECT_FALSE(tree.isSortingEnabled());
}

TEST(ProjectTree, SortsNumbersByValueIgnoringCase) {
  struct Row {
    const char* a;
    const char* b;
    bool less;
  };
  const Row rows[] = {
      {"Chain 2", "Chain 10", true},   {"Chain 10", "Chain 100", true}, {"Chain 100", "Chain 2", false},
      {"chain 2", "Chain 3", true},    {"Tile #9", "Tile #10", true},   {"Alpha", "beta", true},
      {"BETA", "alpha", false},        {"a", "a", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(NaturalLess(QString::fromLatin1(row.a), QString::fromLatin1(row.b)), row.less) << row.a << " < " << row.b;

  ProjectTree tree;
  tree.Reset();
  std::vector<Tile> tiles(5);
  const char* names[] = {"Chain 10", "Chain 2", "chain 1", "Chain 100", "Chain 2"};
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    tiles[i].name = names[i];
    tiles[i].id = static_cast<RecordId>(i + 1);
    tree.InsertTile(tiles[i], ProjectTree::kTerrain);
  }
  QTreeWidgetItem* group = tree.GroupItem(ProjectTree::kTerrain);
  std::vector<std::string> sorted;
  for (int i = 0; i < group->childCount(); ++i) sorted.push_back(group->child(i)->text(0).toStdString());
  EXPECT_EQ(sorted, (std::vector<std::string>{"chain 1", "Chain 2", "Chain 2", "Chain 10", "Chain 100"}));
  // Equal names keep the order they were inserted in.
  EXPECT_EQ(tree.ItemOf(tiles[1].id, true), group->child(1));
  EXPECT_EQ(tree.ItemOf(tiles[4].id, true), group->child(2));
}

TEST(ProjectTree, RemovingTheSelectedItemOrResettingAnnouncesNoSelection) {
  ProjectTree tree;
  tree.Reset();
  Tile a, b;
  a.id = 1;
  b.id = 2;
  QTreeWidgetItem* first = tree.InsertTile(a, ProjectTree::kTerrain);
  tree.InsertTile(b, ProjectTree::kTerrain);
  QSignalSpy selected(&tree, &Tree::itemSelected);
  tree.setCurrentItem(first);
  ASSERT_EQ(selected.count(), 1);
  tree.RemoveItem(first);
  tree.Reset();
  EXPECT_EQ(selected.count(), 1);
  EXPECT_EQ(tree.SelectedItem(), nullptr);
  // A group cannot be selected, not even by the program.
  tree.setCurrentItem(tree.GroupItem(ProjectTree::kTerrain));
  EXPECT_EQ(tree.SelectedItem(), nullptr);
}

// A project of two tiles (Tile #0 with nodes A and B under Terrain, "Cliff"
// with node C under Features) opened in a shown window.
class ClickTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteTestArchives(folder);
    Project project;
    Tile& first = AppendTile(project);
    first.nodes = {test::PlacedNode(test::kNodeA, 0, 1), test::PlacedNode(test::kNodeB, 12, 3)};
    Tile& cliff = AppendTile(project);
    cliff.name = "Cliff";
    cliff.isTerrain = 0;
    cliff.nodes = {test::PlacedNode(test::kNodeC, 0, 4)};
    const auto path = test::WriteProject(folder, "two.knw", project);
    harness = std::make_unique<WindowHarness>(folder.Path());
    harness->Show();
    harness->Window().OpenProject(path.string());
    ASSERT_EQ(harness->project.tiles.size(), 2u);
    tree = &harness->Window().Projects();
    tree->expandAll();
    harness->Window().Resources().expandAll();
  }
  QTreeWidgetItem* Item(ProjectTree::Group group, int child) { return tree->GroupItem(group)->child(child); }
  static void Click(QTreeWidget& in, QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(in.viewport(), button, {}, in.visualItemRect(item).center());
  }
  // What a window system delivers for a double click: press, release, the
  // second press as a double click, release.
  static void DoubleClick(QTreeWidget& in, QTreeWidgetItem* item) {
    const QPoint at = in.visualItemRect(item).center();
    QTest::mousePress(in.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(in.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(in.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(in.viewport(), Qt::LeftButton, {}, at);
  }
  int Redraws() const { return harness->preview.redrawRequests; }
  Tile& Cliff() { return *harness->project.tiles[1]; }

  test::TempFolder folder{"uiclick"};
  std::unique_ptr<WindowHarness> harness;
  ProjectTree* tree = nullptr;
};

TEST_F(ClickTest, OpeningSelectsTheFirstTerrainTile) {
  EXPECT_EQ(tree->SelectedItem(), Item(ProjectTree::kTerrain, 0));
  EXPECT_EQ(harness->project.currentTile, harness->project.tiles[0].get());
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 2u);
}

TEST_F(ClickTest, AFirstClickLoadsOnceAndAReclickReloadsOnce) {
  const int before = Redraws();
  Click(*tree, Item(ProjectTree::kFeatures, 0));
  EXPECT_EQ(harness->project.currentTile, &Cliff());
  EXPECT_EQ(Redraws(), before + 1);
  auto nodes = test::SceneNodes(harness->scene);
  ASSERT_EQ(nodes.size(), 1u);

  Click(*tree, Item(ProjectTree::kFeatures, 0));
  EXPECT_EQ(Redraws(), before + 2);
  auto reloaded = test::SceneNodes(harness->scene);
  ASSERT_EQ(reloaded.size(), 1u);
  EXPECT_EQ(Cliff().nodes.size(), 1u);

  // A double click on the selected item: its first press is a re-click, its
  // second press no click at all.
  DoubleClick(*tree, Item(ProjectTree::kFeatures, 0));
  EXPECT_EQ(Redraws(), before + 3);
  // A double click on another item loads that one once.
  DoubleClick(*tree, Item(ProjectTree::kTerrain, 0));
  EXPECT_EQ(Redraws(), before + 4);
  EXPECT_EQ(harness->project.currentTile, harness->project.tiles[0].get());
}

TEST_F(ClickTest, GroupClicksLeaveSelectionAndPreviewAlone) {
  Click(*tree, Item(ProjectTree::kFeatures, 0));
  const auto shown = test::SceneNodes(harness->scene);
  const int before = Redraws();
  for (QTreeWidgetItem* item : {tree->GroupItem(ProjectTree::kTerrain), tree->GroupItem(ProjectTree::kPlaceables)}) {
    Click(*tree, item);
    DoubleClick(*tree, item);
    Click(*tree, item, Qt::RightButton);
  }
  EXPECT_EQ(tree->SelectedItem(), Item(ProjectTree::kFeatures, 0));
  EXPECT_EQ(harness->project.currentTile, &Cliff());
  EXPECT_EQ(test::SceneNodes(harness->scene), shown);
  EXPECT_EQ(Redraws(), before);
}

TEST_F(ClickTest, ARightClickSelectsAndLoadsItsRowOnce) {
  Click(*tree, Item(ProjectTree::kFeatures, 0));
  const int before = Redraws();
  harness->popupAnswers = {"", ""};  // dismissed
  Click(*tree, Item(ProjectTree::kTerrain, 0), Qt::RightButton);
  EXPECT_EQ(tree->SelectedItem(), Item(ProjectTree::kTerrain, 0));
  EXPECT_EQ(harness->project.currentTile, harness->project.tiles[0].get());
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 2u);
  EXPECT_EQ(Redraws(), before + 1);
  // On the selected row it only opens the popup.
  Click(*tree, Item(ProjectTree::kTerrain, 0), Qt::RightButton);
  EXPECT_EQ(Redraws(), before + 1);
  EXPECT_EQ(harness->popups.size(), 2u);

  // The resource tree has no popup: a right click there selects nothing.
  ResourceTree& resources = harness->Window().Resources();
  QTreeWidgetItem* node = resources.topLevelItem(0)->child(0)->child(0);
  Click(resources, node, Qt::RightButton);
  EXPECT_EQ(resources.SelectedItem(), nullptr);
  EXPECT_EQ(Redraws(), before + 1);
}

TEST_F(ClickTest, ANodeEntryClickedOnceAttachesOneNode) {
  ResourceTree& resources = harness->Window().Resources();
  QTreeWidgetItem* grass = resources.topLevelItem(0)->child(0);
  QTreeWidgetItem* nodeB = grass->child(1);
  // With a tile of nodes and none picked, a node entry is ignored.
  Click(resources, nodeB);
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 2u);
  EXPECT_EQ(harness->Window().Ui().pendingNode, nullptr);

  // Picked: the entry becomes one pending node at the picked node's door.
  harness->Window().Ui().pickedNode = harness->scene.front().nodeMesh.get();
  Click(resources, grass->child(0));
  auto nodes = test::SceneNodes(harness->scene);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(harness->Window().Ui().pendingNode, nodes.back());
  EXPECT_EQ(nodes.back()->name, std::string(test::kNodeA) + ".sno");  // named by the entry
  // The status bar names both with their doors.
  auto* picked = harness->Window().findChild<QLabel*>("pickedNode");
  ASSERT_NE(picked, nullptr);
  const std::string doors = " (" + std::to_string(nodes.back()->doors.size()) + " doors)";
  EXPECT_EQ(picked->text().toStdString(),
            "Picked: " + nodes.front()->name + " (" + std::to_string(nodes.front()->doors.size()) +
                " doors)  \u2022  New: " + nodes.back()->name + doors);
  // Clicking it again loads it again: the first stays, as if attached.
  Click(resources, grass->child(0));
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 4u);
  // A directory does nothing.
  Click(resources, grass);
  EXPECT_EQ(test::SceneNodes(harness->scene).size(), 4u);
}

TEST_F(ClickTest, AnAspectEntryCommitsTheTileAndShowsTheAspect) {
  ResourceTree& resources = harness->Window().Resources();
  Tile& first = *harness->project.tiles[0];
  harness->scene.front().nodeMesh->faceMaterials[0] = 7;  // an edit not yet committed
  Click(resources, resources.topLevelItem(1)->child(1));
  EXPECT_EQ(harness->project.currentTile, nullptr);
  EXPECT_EQ(harness->project.currentPlaceable, nullptr);
  EXPECT_EQ(harness->Window().Ui().viewMode, ViewMode::PlaceableView);
  ASSERT_EQ(harness->scene.size(), 1u);
  ASSERT_TRUE(harness->scene.front().aspectMesh);
  EXPECT_EQ(harness->scene.front().aspectMesh->name, "m_crate.asp");
  ASSERT_EQ(first.nodes.size(), 2u);
  EXPECT_EQ(first.nodes[0].surfaces, std::vector<std::uint32_t>{7});
  // Back to the tile: the edit is there, and the tile view with it.
  Click(*tree, Item(ProjectTree::kTerrain, 0));
  EXPECT_EQ(harness->Window().Ui().viewMode, ViewMode::TileView);
  EXPECT_EQ(harness->scene.front().nodeMesh->faceMaterials[0], 7u);
}

}  // namespace
}  // namespace kn
