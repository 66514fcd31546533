// The menu commands and the project tree's popup, run from the window over
// archives of our own writers: what each does to the project, the tree, the
// files it writes and the dialogs it opens.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QStatusBar>

#include "package/BuildHak.h"
#include "platform/Files.h"
#include "project/ProjectFile.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/SnoWriter.h"
#include "ui/Trees.h"
#include "ui/UndoHistory.h"
#include "ui/dialogs/BuildMessages.h"
#include "ui/dialogs/PlaceableDialog.h"
#include "ui/dialogs/TileDialog.h"
#include "ui/dialogs/TilesetDialog.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {
namespace {

using test::WindowHarness;

constexpr const char* kQuad = "t_big01_floor-a";
constexpr const char* kUnread = "t_gone01_lost-a";

// Two faces over 24 x 12 units: a grid of two cells side by side.
std::vector<std::byte> QuadNode() {
  SnoBuilder node;
  // File axes: y up, z towards -y.
  node.AddVertex({{0, 0, 0}, {0, 1, 0}, 0xffffffff, 0, 0});
  node.AddVertex({{24, 0, 0}, {0, 1, 0}, 0xffffffff, 1, 0});
  node.AddVertex({{0, 0, -12}, {0, 1, 0}, 0xffffffff, 0, 1});
  node.AddVertex({{24, 0, -12}, {0, 1, 0}, 0xffffffff, 1, 1});
  SnoGroup group;
  group.textureName = "b_t_grs01_floor";
  group.vertexCount = 4;
  group.indices = {0, 1, 2, 1, 3, 2};
  node.AddGroup(group);
  node.AddDoor({1, {0, 0, 0}, kIdentity3, {}});
  return node.Bytes();
}

// The window tests' archives, with the two-cell node in art/terrain/big.
void WriteArchives(const std::filesystem::path& folder) {
  test::WriteTestArchives(folder);
  ArchiveBuilder terrain;
  terrain.AddFile(std::string("art/terrain/grass/") + test::kNodeA + ".sno", test::TriangleNode(2));
  terrain.AddFile(std::string("art/terrain/grass/") + test::kNodeB + ".sno", test::TriangleNode(3));
  terrain.AddFile(std::string("art/terrain/rock/") + test::kNodeC + ".sno", test::TriangleNode(1));
  terrain.AddFile(std::string("art/terrain/big/") + kQuad + ".sno", QuadNode());
  terrain.Save(folder / "Terrain.dsres");
}

// Tile #0: the two-cell node (face 0 dirt, face 1 unpainted) and a node
// missing from the archive, with corner heights. Then "Cliff" and "Zulu"
// (features) and "Wave" (terrain, two cells too), one node each, and one
// placeable.
Project FixtureProject() {
  Project project;
  project.hakName = "fixture";
  Tile& first = AppendTile(project);
  TileNode quad = test::PlacedNode(kQuad, 0, 1);
  quad.faceCount = 2;
  quad.surfaces = {1, 0};
  first.nodes = {quad, test::PlacedNode(kUnread, 5, 3)};
  first.nodes[1].reserved = 9;
  first.columns = 2;
  first.rows = 1;
  first.originColumn = 0;
  first.originRow = 1;
  first.heights = {1, 2, 3, 4, 5, 6};
  const std::pair<const char*, const char*> others[] = {{"Cliff", test::kNodeC}, {"Zulu", test::kNodeB}, {"Wave", kQuad}};
  for (const auto& [name, node] : others) {
    Tile& tile = AppendTile(project);
    tile.name = name;
    tile.isTerrain = std::string_view(name) == "Wave" ? 1 : 0;
    tile.nodes = {test::PlacedNode(node, 0, 4)};
  }
  Placeable& placeable = AppendPlaceable(project);
  placeable.aspectName = "m_box";
  return project;
}

class Commands : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    WriteArchives(folder);
    Open(FixtureProject());
  }
  void Open(const Project& project) {
    projectPath = test::WriteProject(folder, "fixture.knw", project);
    harness = std::make_unique<WindowHarness>(folder.Path());
    harness->Show();
    Window().OpenProject(projectPath.string());
    Tree().expandAll();
    harness->shell.messages.clear();  // the report of the unread node
  }
  MainWindow& Window() { return harness->Window(); }
  ProjectTree& Tree() { return Window().Projects(); }
  Project& Doc() { return harness->project; }
  QTreeWidgetItem* Item(ProjectTree::Group group, int child) { return Tree().GroupItem(group)->child(child); }
  QStringList Texts(ProjectTree::Group group) {
    QStringList texts;
    for (int i = 0; i < Tree().GroupItem(group)->childCount(); ++i) texts << Item(group, i)->text(0);
    return texts;
  }
  std::vector<std::string> TileNames() {
    std::vector<std::string> names;
    for (const auto& tile : Doc().tiles) names.push_back(tile->name);
    return names;
  }
  void Click(QTreeWidgetItem* item) {
    Tree().scrollToItem(item);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualItemRect(item).center());
  }
  // A right click on item (none: on the empty space below the items) that
  // chooses the popup's entry of that text (none: dismissed).
  void Popup(QTreeWidgetItem* item, const char* entry) { test::ChoosePopupEntry(*harness, item, entry); }
  Tile& TileNamed(const std::string& name) {
    for (const auto& tile : Doc().tiles)
      if (tile->name == name) return *tile;
    throw std::runtime_error("no tile " + name);
  }
  std::vector<std::byte> Bytes(const std::filesystem::path& path) {
    return ReadWholeFile(path).value_or(std::vector<std::byte>{});
  }

  test::TempFolder folder{"uicommands"};
  std::filesystem::path projectPath;
  std::unique_ptr<WindowHarness> harness;
};

// ---------------------------------------------------------------- the file choosers

struct ChooserCase {
  const char* what;
  const char* action;
  std::pair<std::string, std::string> filter;
  const char* extension;
  bool mustExist, confirmOverwrite;
};

class Choosers : public Commands, public ::testing::WithParamInterface<ChooserCase> {};

TEST_P(Choosers, OfferTheirFiltersInCurPathsFolder) {
  const ChooserCase& c = GetParam();
  harness->settings.curPath = (folder / "work" / "last.knw").string();
  test::TriggerMenu(Window(), c.action);
  ASSERT_EQ(harness->shell.choices.size(), 1u);
  const FileChoice& choice = harness->shell.choices[0];
  const std::vector<std::pair<std::string, std::string>> filters{c.filter, {"All Files (*.*)", "*.*"}};
  EXPECT_EQ(choice.filters, filters);
  EXPECT_EQ(choice.defaultExtension, c.extension);
  EXPECT_EQ(choice.mustExist, c.mustExist);
  EXPECT_EQ(choice.confirmOverwrite, c.confirmOverwrite);
  EXPECT_EQ(choice.initialFolder, (folder / "work").string());
  // Cancelled: nothing changed.
  EXPECT_EQ(harness->settings.curPath, (folder / "work" / "last.knw").string());
  EXPECT_EQ(Doc().tiles.size(), 4u);
  EXPECT_TRUE(harness->shell.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Choosers,
    ::testing::Values(ChooserCase{"Open", "actionOpen", {"Kestrel NWN (*.knw)", "*.knw"}, "knw", true, false},
                      ChooserCase{"SaveAs", "actionSaveAs", {"Kestrel NWN (*.knw)", "*.knw"}, "knw", false, true},
                      ChooserCase{"Export", "actionExportModel", {"NWN Model (*.mdl)", "*.mdl"}, "mdl", false, true}),
    test::CaseName());

// ---------------------------------------------------------------- Save and Export

TEST_F(Commands, SaveWritesTheProjectWithTheTilesAndThePlaceablesEdits) {
  // A face painted on tile 0, then the placeable shown and dragged: neither committed yet.
  harness->scene.front().nodeMesh->faceMaterials[1] = 6;
  Click(Item(ProjectTree::kPlaceables, 0));
  ASSERT_EQ(Doc().currentPlaceable, Doc().placeables[0].get());
  AspectMesh& shown = *harness->scene.front().aspectMesh;
  shown.scale = 3.5f;
  shown.offset = {1, 2, 3};
  harness->shell.messages.clear();  // the preview's word on the aspect's missing texture

  const auto path = folder / "saved.knw";
  harness->shell.files.push_back(path.string());
  test::TriggerMenu(Window(), "actionSaveAs");
  EXPECT_EQ(harness->settings.curPath, path.string());
  EXPECT_EQ(Doc().placeables[0]->scale, 3.5f);
  EXPECT_EQ(Doc().tiles[0]->nodes[0].surfaces, (std::vector<std::uint32_t>{1, 6}));
  EXPECT_EQ(Doc().tiles[0]->nodes[1].reserved, 9);  // the unread node, kept
  EXPECT_EQ(Bytes(path), EncodeProject(Doc()));
  EXPECT_TRUE(harness->shell.messages.empty());

  // A file that cannot be written says which and why.
  const auto bad = folder / "no" / "such" / "x.knw";
  harness->shell.files.push_back(bad.string());
  test::TriggerMenu(Window(), "actionSaveAs");
  ASSERT_EQ(harness->shell.messages.size(), 1u);
  EXPECT_NE(harness->shell.messages[0].text.find(bad.string()), std::string::npos);
  EXPECT_NE(harness->shell.messages[0].text.find("No such file or directory"), std::string::npos);
}

TEST_F(Commands, ExportWritesEachCellsModelNamedByTheFile) {
  const auto out = folder / "out";
  std::filesystem::create_directory(out);
  harness->shell.files.push_back((out / "my tile.old.mdl").string());
  test::TriggerMenu(Window(), "actionExportModel");
  for (const char* name : {"my_tile_0.mdl", "my_tile_0.wok", "my_tile_1.mdl", "my_tile_1.wok", "mi_my_tile_0.tga",
                           "mi_my_tile_1.tga"})
    EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
  EXPECT_FALSE(std::filesystem::exists(out / "my_tile_2.mdl"));
  EXPECT_EQ(harness->settings.curPath, out.string() + "/my_tile");
  EXPECT_TRUE(harness->shell.messages.empty());
  // The status bar says what was written where.
  const auto* result = Window().statusBar()->findChild<QLabel*>(QStringLiteral("result"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text().toStdString(), "Exported \"Tile #0\" as my_tile_*.mdl into " + out.string() + "/");
  // The next chooser opens in the folder of the export.
  test::TriggerMenu(Window(), "actionOpen");
  EXPECT_EQ(harness->shell.choices.back().initialFolder, out.string());

  // A name that is empty once cut at its first '.' is refused; a folder that
  // cannot be written is reported.
  harness->shell.files = {(out / ".mdl").string(), (folder / "gone" / "t.mdl").string()};
  test::TriggerMenu(Window(), "actionExportModel");
  test::TriggerMenu(Window(), "actionExportModel");
  ASSERT_EQ(harness->shell.messages.size(), 2u);
  EXPECT_NE(harness->shell.messages[0].text.find("gives no model name"), std::string::npos);
  EXPECT_EQ(harness->shell.messages[1].text,
            "Not every model of \"Tile #0\" could be written into " + (folder / "gone").string() + "/: cannot write " +
                (folder / "gone" / "mi_t_0.tga").string() + ": No such file or directory");
  EXPECT_EQ(harness->settings.curPath, (folder / "gone").string() + "/t");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 6);

  // An empty preview exports nothing and asks for no file.
  test::TriggerMenu(Window(), "actionNew");
  const std::size_t asked = harness->shell.choices.size();
  test::TriggerMenu(Window(), "actionExportModel");
  EXPECT_EQ(harness->shell.choices.size(), asked);
}

// ---------------------------------------------------------------- Create HAK

TEST_F(Commands, CreateHakAnsweredYesWritesTheBatchBuildsHak) {
  // The placeable is shown and dragged, not committed.
  Click(Item(ProjectTree::kPlaceables, 0));
  harness->scene.front().aspectMesh->scale = 1.75f;
  const auto fromWindow = folder / "window";
  std::filesystem::create_directory(fromWindow);
  harness->settings.hakPath = fromWindow.string() + "/";
  harness->shell.answers = {true};
  test::TriggerMenu(Window(), "actionCreateHak");
  ASSERT_EQ(harness->shell.questions.size(), 1u);
  EXPECT_EQ(harness->shell.questions[0].text, "Create " + (fromWindow / "fixture.hak").string() + "?");
  const std::vector<std::byte> hak = Bytes(fromWindow / "fixture.hak");
  ASSERT_FALSE(hak.empty());
  ASSERT_FALSE(harness->shell.messages.empty());
  // The fixture lacks a node and two textures: the build's summary follows
  // (with what the check of the written HAK finds: the tile without a node
  // still has a group and a palette entry), then the warnings about its
  // nodes, which reach far out of their cells and are not painted
  // everywhere, and the check's counts.
  EXPECT_EQ(harness->shell.messages.back().text,
            "Wrote " + (fromWindow / "fixture.hak").string() + " (" + ByteSizeText(hak.size()) + ", 18 resources).\n" +
                "Built with problems: 1 node not found (t_gone01_lost-a), 2 textures not found (b_t_grs01_floor, "
                "b_i_box), 1 bitmap named by a model missing (box), 2 errors found by the check (palette-resref "
                "tds10palstd.itp, set-group tds10.set)\n"
                "Warning: tds10_0_0: geometry reaches 10.0 m beyond the tile; tds10_0_1: geometry reaches 10.0 m "
                "beyond the tile; tds10_3_0: geometry reaches 10.0 m beyond the tile; \u2026 (4 tiles)\n"
                "Warning: tds10_0_0: 25 m\u00b2 of ground without walkmesh; tds10_0_1: 75 m\u00b2 of ground without "
                "walkmesh; tds10_3_0: 25 m\u00b2 of ground without walkmesh; \u2026 (4 tiles)\n"
                "Checked: 4 errors, 9 warnings \u2014 run kn-hak-check for details");
  EXPECT_EQ(harness->shell.messages.back().caption, "Create HAK");
  EXPECT_EQ(harness->shell.messages.back().icon, MessageIcon::Warning);  // something was left out

  // The same project, built as batch mode builds it.
  Project batch = std::move(*DecodeProject(*ReadWholeFile(projectPath)));
  batch.placeables[0]->scale = 1.75f;
  const auto fromBatch = folder / "batch";
  std::filesystem::create_directory(fromBatch);
  Settings settings;
  settings.hakPath = fromBatch.string() + "/";
  ScriptedShell shell;
  shell.answers = {true};
  const auto terrain = OpenArchive(folder / "Terrain.dsres");
  const auto objects = OpenArchive(folder / "Objects.dsres");
  const ArchiveSet archives{*terrain, *objects, shell};
  BuildContext context{batch, settings, archives, shell, nullptr, nullptr, {}};
  ASSERT_TRUE(BuildHak(context, true).written);
  EXPECT_TRUE(Bytes(fromBatch / "fixture.hak") == hak);
}

// ---------------------------------------------------------------- the popup

TEST_F(Commands, PopupOffersTheCommandsOfTheItemUnderTheCursor) {
  struct Row {
    const char* where;
    QTreeWidgetItem* item;
    std::vector<std::string> entries;
  };
  const std::string newTile = "New Tile";
  const Row rows[] = {
      {"group", Tree().GroupItem(ProjectTree::kFeatures), {newTile}},
      {"first tile", Item(ProjectTree::kTerrain, 0), {newTile, "Delete Tile", "Copy Tile", "Properties"}},
      {"terrain tile",
       Item(ProjectTree::kTerrain, 1),
       {newTile, "Delete Tile", "Copy Tile", "To Features", "Properties"}},
      {"feature tile",
       Item(ProjectTree::kFeatures, 0),
       {newTile, "Delete Tile", "Copy Tile", "To Terrain", "Properties"}},
      {"placeable", Item(ProjectTree::kPlaceables, 0), {newTile, "Delete Item", "Properties"}},
  };
  for (const Row& row : rows) {
    QTreeWidgetItem* before = Tree().SelectedItem();
    Popup(row.item, "");
    ASSERT_FALSE(harness->popups.empty());
    EXPECT_EQ(harness->popups.back(), row.entries) << row.where;
    // The popup is for the row it was opened on: a record's row is selected
    // (and loaded) first; a group is never selected.
    EXPECT_EQ(Tree().SelectedItem(), row.item == Tree().GroupItem(ProjectTree::kFeatures) ? before : row.item)
        << row.where;
  }
  EXPECT_EQ(Doc().currentPlaceable, Doc().placeables[0].get());
  Tree().collapseAll();
  Popup(nullptr, "");
  EXPECT_EQ(harness->popups.back(), std::vector<std::string>{newTile}) << "empty space";
  // Dismissed menus change nothing else.
  EXPECT_EQ(Tree().SelectedItem(), Item(ProjectTree::kPlaceables, 0));
  EXPECT_EQ(Doc().currentPlaceable, Doc().placeables[0].get());
  EXPECT_EQ(Doc().tiles.size(), 4u);

  // New Tile from empty space: a new empty terrain tile, selected.
  Popup(nullptr, "New Tile");
  ASSERT_EQ(Doc().tiles.size(), 5u);
  EXPECT_EQ(Doc().currentTile, Doc().tiles[4].get());
  EXPECT_EQ(Doc().tiles[4]->name, "Tile #4");
  EXPECT_EQ(Tree().SelectedItem()->text(0), "Tile #4");
  EXPECT_TRUE(harness->scene.empty());
}

TEST_F(Commands, TheFirstTileCannotBeDeleted) {
  const auto shown = test::SceneNodes(harness->scene);
  Popup(Item(ProjectTree::kTerrain, 0), "Delete Tile");
  ASSERT_EQ(harness->shell.messages.size(), 1u);
  EXPECT_EQ(harness->shell.messages[0].text,
            "\"Tile #0\" is the tileset's primary terrain tile (the first tile) and cannot be deleted. "
            "Change its nodes instead, or delete the other tiles.");
  EXPECT_EQ(harness->shell.messages[0].caption, "Can't Delete Primary Terrain");
  EXPECT_EQ(harness->shell.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(TileNames(), (std::vector<std::string>{"Tile #0", "Cliff", "Zulu", "Wave"}));
  EXPECT_EQ(Texts(ProjectTree::kTerrain), QStringList({"Tile #0", "Wave"}));
  EXPECT_EQ(Doc().currentTile, Doc().tiles[0].get());
  EXPECT_EQ(test::SceneNodes(harness->scene), shown);

  // Its name as the tree shows it, a Latin-1 letter included.
  Doc().tiles[0]->name = "M\xE9" "adow";
  harness->shell.messages.clear();
  Popup(Item(ProjectTree::kTerrain, 0), "Delete Tile");
  ASSERT_EQ(harness->shell.messages.size(), 1u);
  EXPECT_EQ(harness->shell.messages[0].text.substr(0, 9), "\"M\u00e9adow\"");
}

TEST_F(Commands, DeletingATileMovesTheLastIntoItsSlotAndCommitsNothing) {
  Project five;
  for (int i = 0; i < 5; ++i) AppendTile(five).nodes = {test::PlacedNode(test::kNodeA, 0, 1)};
  five.tiles[2]->nodes.push_back(test::PlacedNode(kUnread, 0, 1));
  Open(five);
  Tile* doomed = Doc().tiles[2].get();
  const RecordId doomedId = doomed->id;
  Click(Item(ProjectTree::kTerrain, 2));
  ASSERT_EQ(Doc().currentTile, doomed);
  ASSERT_EQ(Window().Ui().reportedTiles.count(doomedId), 1u);
  harness->scene.front().nodeMesh->faceMaterials[0] = 9;  // not committed anywhere
  const auto shown = test::SceneNodes(harness->scene);

  Popup(Item(ProjectTree::kTerrain, 2), "Delete Tile");
  EXPECT_EQ(TileNames(), (std::vector<std::string>{"Tile #0", "Tile #1", "Tile #4", "Tile #3"}));
  EXPECT_EQ(Texts(ProjectTree::kTerrain), QStringList({"Tile #0", "Tile #1", "Tile #3", "Tile #4"}));
  EXPECT_EQ(Doc().currentTile, nullptr);
  EXPECT_EQ(Tree().SelectedItem(), nullptr);
  EXPECT_EQ(test::SceneNodes(harness->scene), shown);  // still drawn
  // Its unread nodes are no longer the scene's to put back: an undo brings
  // them back with the tile's record.
  EXPECT_EQ(Window().CurrentDocument().kept.tileId, 0u);

  const auto path = folder / "four.knw";
  harness->shell.files.push_back(path.string());
  test::TriggerMenu(Window(), "actionSaveAs");
  const std::optional<Project> saved = DecodeProject(Bytes(path));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->tiles.size(), 4u);
  EXPECT_EQ(saved->tiles[2]->name, "Tile #4");
  for (const auto& tile : saved->tiles) EXPECT_EQ(tile->nodes[0].surfaces, std::vector<std::uint32_t>{1});
}

TEST_F(Commands, DeletingTheShownPlaceableLeavesItsAspectToBeAddedAgain) {
  Click(Item(ProjectTree::kPlaceables, 0));
  Popup(Item(ProjectTree::kPlaceables, 0), "Delete Item");
  EXPECT_TRUE(Doc().placeables.empty());
  EXPECT_EQ(Doc().currentPlaceable, nullptr);
  EXPECT_EQ(Tree().GroupItem(ProjectTree::kPlaceables)->childCount(), 0);
  ASSERT_EQ(harness->scene.size(), 1u);
  QTest::mouseClick(test::Button(Window(), "add"), Qt::LeftButton);
  ASSERT_EQ(Doc().placeables.size(), 1u);
  EXPECT_EQ(Doc().placeables[0]->aspectName, "m_box");
  EXPECT_EQ(Doc().currentPlaceable, Doc().placeables[0].get());
  EXPECT_EQ(Texts(ProjectTree::kPlaceables), QStringList({"Item #0"}));
}

TEST_F(Commands, CopyTileTakesTheNodesAsShownButNotNameOrHeights) {
  // Face 1 of the edited tile painted, not committed; face 0 as loaded.
  harness->scene.front().nodeMesh->faceMaterials[1] = 5;
  Popup(Item(ProjectTree::kTerrain, 0), "Copy Tile");
  ASSERT_EQ(Doc().tiles.size(), 5u);
  const Tile& copy = *Doc().tiles[4];
  EXPECT_EQ(copy.name, "Tile #4");
  EXPECT_EQ(copy.isTerrain, 1);
  EXPECT_EQ(copy.columns, 0);
  EXPECT_TRUE(copy.heights.empty());
  ASSERT_EQ(copy.nodes.size(), 2u);
  EXPECT_EQ(copy.nodes[0].meshName, kQuad);
  EXPECT_EQ(copy.nodes[0].surfaces, (std::vector<std::uint32_t>{1, 5}));
  // The node that could not be read comes along unchanged.
  EXPECT_EQ(copy.nodes[1].meshName, kUnread);
  EXPECT_EQ(copy.nodes[1].reserved, 9);
  EXPECT_EQ(Doc().currentTile, &copy);
  EXPECT_EQ(Tree().SelectedItem()->text(0), "Tile #4");
  EXPECT_EQ(Doc().tiles[0]->heights, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));

  // A tile not being edited is copied from its record, into the Terrain group.
  Popup(Item(ProjectTree::kFeatures, 0), "Copy Tile");
  ASSERT_EQ(Doc().tiles.size(), 6u);
  const Tile& cliff = *Doc().tiles[5];
  EXPECT_EQ(cliff.name, "Tile #5");
  EXPECT_EQ(cliff.isTerrain, 1);
  ASSERT_EQ(cliff.nodes.size(), 1u);
  EXPECT_EQ(cliff.nodes[0].meshName, test::kNodeC);
  EXPECT_EQ(cliff.nodes[0].textureSet, "grs01");
  EXPECT_EQ(cliff.nodes[0].surfaces, std::vector<std::uint32_t>{4});
  EXPECT_EQ(Texts(ProjectTree::kTerrain), QStringList({"Tile #0", "Tile #4", "Tile #5", "Wave"}));
  EXPECT_EQ(Doc().tiles[4]->nodes[0].surfaces, (std::vector<std::uint32_t>{1, 5}));
}

TEST_F(Commands, MovedTilesGoToTheEndOfTheOtherGroupUnsorted) {
  Popup(Item(ProjectTree::kTerrain, 1), "To Features");  // Wave
  EXPECT_EQ(TileNamed("Wave").isTerrain, 0);
  EXPECT_EQ(Texts(ProjectTree::kFeatures), QStringList({"Cliff", "Zulu", "Wave"}));
  EXPECT_EQ(Texts(ProjectTree::kTerrain), QStringList({"Tile #0"}));
  Popup(Item(ProjectTree::kFeatures, 1), "To Terrain");  // Zulu
  EXPECT_EQ(TileNamed("Zulu").isTerrain, 1);
  EXPECT_EQ(Texts(ProjectTree::kTerrain), QStringList({"Tile #0", "Zulu"}));
  EXPECT_EQ(Texts(ProjectTree::kFeatures), QStringList({"Cliff", "Wave"}));
  // The edited tile stays edited and selected when it moves.
  Click(Item(ProjectTree::kFeatures, 0));
  Popup(Item(ProjectTree::kFeatures, 0), "To Terrain");
  EXPECT_EQ(Doc().currentTile, &TileNamed("Cliff"));
  EXPECT_EQ(Tree().SelectedItem(), Item(ProjectTree::kTerrain, 2));
  EXPECT_EQ(Item(ProjectTree::kTerrain, 2)->text(0), "Cliff");
}

// ---------------------------------------------------------------- the dialogs

TEST_F(Commands, TilesetPropertiesBrowseTakesEffectOnOkOnly) {
  harness->shell.files.push_back("/srv/haks/mine.v2.hak");
  const std::string hakFolder = harness->settings.hakPath;
  test::WhenModal([&](PropertyDialog* dialog) {
    auto* tileset = dynamic_cast<TilesetDialog*>(dialog);
    ASSERT_NE(tileset, nullptr);
    EXPECT_EQ(tileset->HakNameEdit()->text(), "fixture");
    test::Click(tileset->BrowseButton());
    EXPECT_EQ(tileset->HakNameEdit()->text(), "mine");
    // No other command starts while a command's dialog is open.
    test::TriggerMenu(Window(), "actionNew");
    Popup(nullptr, "New Tile");
    test::Click(dialog->CancelButton());
  });
  test::TriggerMenu(Window(), "actionTilesetProperties");
  EXPECT_EQ(Doc().tiles.size(), 4u);
  EXPECT_TRUE(harness->popups.empty());
  ASSERT_EQ(harness->shell.choices.size(), 1u);
  EXPECT_FALSE(harness->shell.choices[0].confirmOverwrite);
  EXPECT_EQ(harness->settings.hakPath, hakFolder);
  EXPECT_EQ(Doc().hakName, "fixture");
}

TEST_F(Commands, TilePropertiesCancelRestoresEveryCellAndOkRenamesAndSorts) {
  // Tile 0 has two cells; a height typed in the first is stored once the
  // second is shown, and Cancel takes it back.
  test::WhenModal([&](PropertyDialog* dialog) {
    auto* tile = dynamic_cast<TileDialog*>(dialog);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->Corner(0)->value(), 1);
    test::TypeInto(tile->Corner(0), "40");
    QTest::keyClick(tile->ColumnBox(), Qt::Key_Up);
    EXPECT_EQ(Doc().tiles[0]->heights[0], 40);
    EXPECT_EQ(Window().Ui().highlightCell, (std::array<int, 2>{-1, -1}));
    test::Click(dialog->CancelButton());
  });
  Popup(Item(ProjectTree::kTerrain, 0), "Properties");
  Tile& first = *Doc().tiles[0];
  EXPECT_EQ(first.heights, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(Window().History().Stack().canUndo());
  EXPECT_EQ(Window().Ui().highlightCell, (std::array<int, 2>{0, 0}));
  EXPECT_EQ(first.name, "Tile #0");

  // Properties of another tile select it first; OK renames it in its sorted place.
  test::WhenModal([&](PropertyDialog* dialog) {
    auto* tile = dynamic_cast<TileDialog*>(dialog);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(Doc().currentTile, &TileNamed("Wave"));
    tile->NameEdit()->setText(QStringLiteral(u"Aardvark Méadows Long"));
    test::Click(dialog->OkButton());
  });
  harness->shell.messages.clear();
  Popup(Item(ProjectTree::kTerrain, 1), "Properties");
  // Cut to 15 characters, one byte each, and shown as such.
  EXPECT_EQ(Doc().tiles[3]->name, "Aardvark M\xE9" "adow");
  EXPECT_EQ(Texts(ProjectTree::kTerrain), QStringList({QStringLiteral(u"Aardvark Méadow"), "Tile #0"}));
  EXPECT_EQ(Tree().SelectedItem(), Item(ProjectTree::kTerrain, 0));
}

TEST_F(Commands, PlaceablePropertiesShowTheDraggedScaleAndGiveTheAspectTheNewOne) {
  Click(Item(ProjectTree::kPlaceables, 0));
  harness->scene.front().aspectMesh->scale = 3.5f;  // dragged, not committed
  test::WhenModal([&](PropertyDialog* dialog) {
    auto* placeable = dynamic_cast<PlaceableDialog*>(dialog);
    ASSERT_NE(placeable, nullptr);
    EXPECT_EQ(placeable->ScaleBox()->text(), "3.500000");
    test::TypeInto(placeable->ScaleBox(), "1.25");
    test::TypeInto(placeable->NameEdit(), "Barrel");
    test::Click(dialog->OkButton());
  });
  Popup(Item(ProjectTree::kPlaceables, 0), "Properties");
  EXPECT_EQ(Doc().placeables[0]->scale, 1.25f);
  EXPECT_EQ(Doc().placeables[0]->name, "Barrel");
  ASSERT_EQ(harness->scene.size(), 1u);
  EXPECT_EQ(harness->scene.front().aspectMesh->scale, 1.25f);
  EXPECT_EQ(Texts(ProjectTree::kPlaceables), QStringList({"Barrel"}));
}

}  // namespace
}  // namespace kn
