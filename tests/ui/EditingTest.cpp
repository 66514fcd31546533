// Editing in the window with the mouse and the keyboard only: a tile built
// door to door, texture sets, walkmesh painting, placeables. Each test acts
// through the preview widget, the trees, the lists and the buttons; the
// model is only read, to arrange and to check.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "export/Grid.h"
#include "export/PlaceableModel.h"
#include "export/TrimeshBlock.h"
#include "platform/Files.h"
#include "preview/Framing.h"
#include "project/ProjectFile.h"
#include "support/TempFolder.h"
#include "ui/Trees.h"
#include "ui/ViewFraming.h"
#include "ui/dialogs/TilesetDialog.h"
#include "ui/support/QuadWorld.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {
namespace {

// Where a node's door lies in the tile, to a hundredth.
std::array<long, 3> DoorAt(const NodeMesh& node, std::size_t door) {
  const Vec3 p = RotateVector(node.doors[door].position, node.orientation);
  return {std::lround((p.x + node.position.x) * 100), std::lround((p.y + node.position.y) * 100),
          std::lround((p.z + node.position.z) * 100)};
}

class WindowEditing : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteQuadArchives(folder);
    harness = std::make_unique<test::WindowHarness>(folder.Path());
    harness->Show();
    surface = harness->surface;
  }

  MainWindow& Window() { return harness->Window(); }
  UiState& Ui() { return Window().Ui(); }
  QComboBox* List(const char* name) { return test::List(Window(), name); }
  QAbstractButton* Button(const char* name) { return test::Button(Window(), name); }
  std::vector<std::string> Entries(const char* name) { return test::Entries(*List(name)); }
  std::string Selected(const char* name) { return List(name)->currentText().toStdString(); }
  void ClickResource(const char* name) { test::ClickResource(Window(), name); }
  void ClickProjectItem(ProjectTree::Group group, int index) {
    ProjectTree& tree = Window().Projects();
    tree.expandAll();
    test::ClickItem(tree, tree.GroupItem(group)->child(index));
  }
  void Choose(const char* name, int index) { test::ChooseEntry(*List(name), index); }
  void Menu(const char* action) { test::TriggerMenu(Window(), action); }
  QPoint Over(const NodeMesh* mesh, int group, int face) { return test::PointOver(*harness, mesh, group, face); }
  void ClickPreview(QPoint at) { QTest::mouseClick(surface, Qt::LeftButton, {}, at); }
  void SaveTo(const std::filesystem::path& path) {
    harness->shell.files.push_back(path.string());
    Menu("actionSaveAs");
  }
  Project Saved(const std::filesystem::path& path) {
    Result<std::vector<std::byte>> bytes = ReadWholeFile(path);
    EXPECT_TRUE(bytes);
    std::optional<Project> project = bytes ? DecodeProject(*bytes) : std::nullopt;
    EXPECT_TRUE(project);
    return project ? std::move(*project) : Project{};
  }
  std::vector<const NodeMesh*> Nodes() { return test::SceneNodes(harness->scene); }

  test::TempFolder folder{"uiedit"};
  std::unique_ptr<test::WindowHarness> harness;
  test::RecordingPreview* surface = nullptr;
};

TEST_F(WindowEditing, BuildsATileDoorToDoorAndSavesIt) {
  // On the empty tile the first node entry becomes the whole scene, pending
  // on the start door, its parts made on the preview's device.
  const int buffers = surface->Counting().buffers;
  ClickResource("t_grs01_quad-a");
  ASSERT_EQ(Nodes().size(), 1u);
  const NodeMesh* first = Nodes()[0];
  EXPECT_EQ(Ui().pendingNode, first);
  EXPECT_GT(surface->Counting().buffers, buffers);
  EXPECT_TRUE(Entries("pickedDoors").empty());
  EXPECT_EQ(Entries("secondList"), (std::vector<std::string>{"0", "1"}));
  QTest::mouseClick(Button("attach"), Qt::LeftButton);
  EXPECT_EQ(Ui().pendingNode, nullptr);
  EXPECT_TRUE(Entries("secondList").empty());

  // Picking it offers its doors and the sets of its textures, its own first.
  ClickPreview(Over(first, 0, 0));
  EXPECT_EQ(Ui().pickedNode, first);
  EXPECT_EQ(Entries("pickedDoors"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(Entries("secondList"), (std::vector<std::string>{"grs01", "drt02"}));
  EXPECT_EQ(Selected("secondList"), "grs01");
  const Vec3 start = first->position;

  // A second node at the picked node's door 0; each door change moves it.
  ClickResource("t_grs01_quad-b");
  ASSERT_EQ(Nodes().size(), 2u);
  const NodeMesh* second = Nodes()[1];
  EXPECT_EQ(Ui().pendingNode, second);
  EXPECT_EQ(Entries("secondList"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(DoorAt(*second, 0), DoorAt(*first, 0));
  Choose("pickedDoors", 1);
  EXPECT_EQ(DoorAt(*second, 0), DoorAt(*first, 1));
  Choose("secondList", 1);
  EXPECT_EQ(DoorAt(*second, 1), DoorAt(*first, 1));
  const Vec3 placed = second->position;
  EXPECT_EQ(first->position, start);  // the picked node stays where it is
  QTest::mouseClick(Button("attach"), Qt::LeftButton);

  const auto path = folder.Path() / "built.knw";
  SaveTo(path);
  const Project saved = Saved(path);
  ASSERT_EQ(saved.tiles.size(), 1u);
  ASSERT_EQ(saved.tiles[0]->nodes.size(), 2u);
  const TileNode& attached = saved.tiles[0]->nodes[1];
  EXPECT_EQ(attached.position.x, placed.x);
  EXPECT_EQ(attached.position.y, placed.y);
  EXPECT_EQ(attached.rotation, second->orientation);
}

TEST_F(WindowEditing, CancelDropsThePendingNodeAndDeleteWaitsForIt) {
  ClickResource("t_grs01_quad-a");
  QTest::mouseClick(Button("attach"), Qt::LeftButton);
  // With nodes shown, a node entry waits for a picked node.
  ClickResource("t_grs01_quad-b");
  ASSERT_EQ(Nodes().size(), 1u);
  const NodeMesh* first = Nodes()[0];
  ClickPreview(Over(first, 0, 1));
  ClickResource("t_grs01_quad-b");
  ASSERT_EQ(Nodes().size(), 2u);
  const std::weak_ptr<NodeMesh> pending = harness->scene.back().nodeMesh;

  surface->setFocus();
  QTest::keyClick(surface, Qt::Key_Delete);  // nothing while a node is pending
  EXPECT_EQ(Nodes().size(), 2u);
  QTest::mouseClick(Button("cancel"), Qt::LeftButton);
  EXPECT_EQ(Nodes(), std::vector<const NodeMesh*>{first});
  EXPECT_TRUE(pending.expired());
  EXPECT_TRUE(Entries("secondList").empty());
  EXPECT_EQ(Ui().pendingNode, nullptr);

  QTest::keyClick(surface, Qt::Key_Delete);
  EXPECT_TRUE(harness->scene.empty());
  EXPECT_EQ(Ui().pickedNode, nullptr);
  EXPECT_TRUE(Entries("pickedDoors").empty());
}

// Edit > Delete Node is on exactly while the Delete key takes a node out: a
// node picked and none waiting. The key reaches it from the preview, Ctrl+Z
// brings the node back, and a dialog's text field keeps the key for itself.
TEST_F(WindowEditing, DeleteNodeFollowsThePickAndThePendingNodeAndIsUndone) {
  QAction* remove = test::MenuAction(Window(), "actionDelete");
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->text().toStdString(), "&Delete Node");
  EXPECT_FALSE(remove->isEnabled());
  ClickResource("t_grs01_quad-a");
  EXPECT_FALSE(remove->isEnabled()) << "a new node, none picked";
  QTest::mouseClick(Button("attach"), Qt::LeftButton);
  ASSERT_EQ(Nodes().size(), 1u);
  const NodeMesh* first = Nodes()[0];
  const std::string firstName = first->name;
  ClickPreview(Over(first, 0, 1));
  ASSERT_EQ(Ui().pickedNode, first);
  EXPECT_TRUE(remove->isEnabled());
  ClickResource("t_grs01_quad-b");
  EXPECT_FALSE(remove->isEnabled()) << "a new node waits";
  QTest::mouseClick(Button("cancel"), Qt::LeftButton);
  EXPECT_TRUE(remove->isEnabled());

  QString typed;
  test::WhenModal([&typed](PropertyDialog* dialog) {
    auto* tileset = dynamic_cast<TilesetDialog*>(dialog);
    ASSERT_NE(tileset, nullptr);
    test::TypeInto(tileset->PrefixEdit(), QStringLiteral("abc"));
    QTest::keyClick(tileset->PrefixEdit(), Qt::Key_Home);
    QTest::keyClick(tileset->PrefixEdit(), Qt::Key_Delete);
    typed = tileset->PrefixEdit()->text();
    test::Click(dialog->CancelButton());
  });
  Menu("actionTilesetProperties");
  EXPECT_EQ(typed.toStdString(), "bc");
  EXPECT_EQ(Nodes(), std::vector<const NodeMesh*>{first});
  EXPECT_EQ(Ui().pickedNode, first);

  QApplication::setActiveWindow(&Window());
  surface->setFocus();
  QTest::keyClick(surface, Qt::Key_Delete);
  EXPECT_TRUE(Nodes().empty());
  EXPECT_FALSE(remove->isEnabled());
  EXPECT_EQ(test::MenuAction(Window(), "actionUndo")->text().toStdString(), "&Undo Delete Node");
  QTest::keyClick(&Window(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(Nodes().size(), 1u);
  EXPECT_EQ(Nodes()[0]->name, firstName);
  EXPECT_FALSE(remove->isEnabled()) << "nothing is picked after the undo";
  // The menu item does what the key does.
  ClickPreview(Over(Nodes()[0], 0, 1));
  ASSERT_TRUE(remove->isEnabled());
  Menu("actionDelete");
  EXPECT_TRUE(Nodes().empty());
}

TEST_F(WindowEditing, AttachAndCancelOnlyWithAPendingNodeAndTheSecondListSaysWhatItChooses) {
  auto caption = [&] { return static_cast<QLabel*>(test::Control(Window(), "secondListCaption"))->text().toStdString(); };
  EXPECT_FALSE(Button("attach")->isEnabled());
  EXPECT_FALSE(Button("cancel")->isEnabled());
  EXPECT_EQ(caption(), "Texture set");
  EXPECT_EQ(static_cast<QLabel*>(test::Control(Window(), "pickedDoorsCaption"))->text().toStdString(),
            "Door of picked node");
  ClickResource("t_grs01_quad-a");
  EXPECT_TRUE(Button("attach")->isEnabled());
  EXPECT_TRUE(Button("cancel")->isEnabled());
  EXPECT_EQ(caption(), "Door of new node");
  QTest::mouseClick(Button("attach"), Qt::LeftButton);
  EXPECT_FALSE(Button("attach")->isEnabled());
  EXPECT_FALSE(Button("cancel")->isEnabled());
  EXPECT_EQ(caption(), "Texture set");
  // The captions go with their lists.
  Menu("actionViewWalkmesh");
  EXPECT_FALSE(test::Control(Window(), "secondListCaption")->isVisible());
  Menu("actionViewTile");
  EXPECT_TRUE(test::Control(Window(), "secondListCaption")->isVisible());
}

TEST_F(WindowEditing, ThePlacedNodeStaysInViewAndTheKeysFrameTheWork) {
  const int width = Ui().previewWidth, height = Ui().previewHeight;
  ASSERT_GT(width, 0);
  ClickResource("t_grs01_quad-a");
  QTest::mouseClick(Button("attach"), Qt::LeftButton);
  const NodeMesh* first = Nodes()[0];
  // The tile is framed: its node fully in view.
  EXPECT_TRUE(BoxInView(Ui().camera, NodeDisplayBox(*first), width, height));
  ClickPreview(Over(first, 0, 0));
  ASSERT_EQ(Ui().pickedNode, first);
  ClickResource("t_grs01_quad-b");
  const NodeMesh* second = Ui().pendingNode;
  ASSERT_NE(second, nullptr);
  const Box both = Union(NodeDisplayBox(*first), NodeDisplayBox(*second));
  EXPECT_TRUE(BoxInView(Ui().camera, both, width, height));
  // The doors' numbers too, which stand beyond the nodes: the lists choose by them.
  const Box withDoors = Union(NodeWithDoorsBox(*first), NodeWithDoorsBox(*second));
  EXPECT_TRUE(BoxInView(Ui().camera, withDoors, width, height));
  for (const NodeMesh* node : {first, second})
    for (std::size_t d = 0; d < node->doors.size(); ++d) {
      const std::optional<DoorMarker> marker = DoorMarkerOf(*node, static_cast<int>(d));
      ASSERT_TRUE(marker);
      const Vec3 p = Add(RotateVector(marker->label, node->orientation), node->position);
      EXPECT_TRUE(BoxInView(Ui().camera, Box{{-p.x, p.y, p.z}, {-p.x, p.y, p.z}}, width, height)) << d;
    }

  // Placing it again inside the view does not move the camera ...
  Ui().camera.distance *= 3;
  const Camera before = Ui().camera;
  Choose("secondList", 1);
  EXPECT_EQ(Ui().camera.distance, before.distance);
  EXPECT_EQ(Ui().camera.targetX, before.targetX);
  EXPECT_EQ(Ui().camera.targetY, before.targetY);
  // ... outside it, the camera follows, yaw and pitch kept.
  Ui().camera.targetX += 200;
  Choose("pickedDoors", 1);
  EXPECT_TRUE(BoxInView(Ui().camera, Union(NodeDisplayBox(*first), NodeDisplayBox(*second)), width, height));
  EXPECT_EQ(Ui().camera.yaw, before.yaw);
  EXPECT_EQ(Ui().camera.pitch, before.pitch);

  // F frames the picked node, Home the whole tile.
  QTest::keyClick(&Window(), Qt::Key_F);
  const Camera selected = FrameBox(Ui().camera, NodeWithDoorsBox(*first), width, height);
  EXPECT_EQ(Ui().camera.distance, selected.distance);
  EXPECT_EQ(Ui().camera.targetX, selected.targetX);
  QTest::keyClick(&Window(), Qt::Key_Home);
  EXPECT_TRUE(BoxInView(Ui().camera, Union(NodeDisplayBox(*first), NodeDisplayBox(*second)), width, height));
  EXPECT_FALSE(BoxInView(Ui().camera, NodeDisplayBox(*first), width, height, 0.5f));  // not zoomed on one

  // In the trees Home goes to the first item, as it always did.
  ProjectTree& tree = Window().Projects();
  tree.setFocus();
  tree.setCurrentItem(tree.topLevelItem(tree.topLevelItemCount() - 1));
  const Camera framed = Ui().camera;
  Ui().camera.targetX += 50;
  QTest::keyClick(&tree, Qt::Key_Home);
  EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
  EXPECT_EQ(Ui().camera.targetX, framed.targetX + 50);
  surface->setFocus();
  QTest::keyClick(surface, Qt::Key_Home);
  EXPECT_EQ(Ui().camera.targetX, framed.targetX);

  // A wheel notch zooms by 0.9; Reset Camera gives the fixed straight-down view.
  const float distance = Ui().camera.distance;
  Window().PreviewWheel(10, 10, 120);
  EXPECT_FLOAT_EQ(Ui().camera.distance, distance * 0.9f);
  Menu("actionResetCamera");
  EXPECT_EQ(Ui().camera.yaw, -3.1415927f);
  EXPECT_EQ(Ui().camera.pitch, -3.1415927f);
  EXPECT_EQ(Ui().camera.distance, 30);
  EXPECT_EQ(Ui().camera.targetX, 0);
  EXPECT_EQ(Ui().camera.targetY, 0);
}

TEST_F(WindowEditing, TheWalkmeshViewForgetsTheAttachWork) {
  ClickResource("t_grs01_quad-a");
  QTest::mouseClick(Button("attach"), Qt::LeftButton);
  ClickPreview(Over(Nodes()[0], 0, 0));
  ClickResource("t_grs01_quad-b");
  ASSERT_NE(Ui().pendingNode, nullptr);
  Menu("actionViewWalkmesh");
  EXPECT_EQ(Ui().pickedNode, nullptr);
  EXPECT_EQ(Ui().pendingNode, nullptr);
  EXPECT_TRUE(Entries("pickedDoors").empty());
  Menu("actionViewTile");
  surface->setFocus();
  QTest::keyClick(surface, Qt::Key_Delete);
  QTest::mouseClick(Button("cancel"), Qt::LeftButton);
  EXPECT_EQ(Nodes().size(), 2u);  // the pending node stayed, as if attached
}

class WindowEditingOfAProject : public WindowEditing {
protected:
  // A project of one tile with both quad nodes, and a second, empty tile.
  void SetUp() override {
    WindowEditing::SetUp();
    Project project;
    Tile& tile = AppendTile(project);
    for (const char* name : {"t_grs01_quad-a", "t_grs01_quad-b"}) {
      TileNode node;
      node.meshName = name;
      node.textureSet = "grs01";
      node.faceCount = 3;
      node.surfaces = {0, 0, 0};
      node.rotation = kIdentity3;
      node.position = {tile.nodes.empty() ? 0.0f : 12.0f, 0, 0};
      tile.nodes.push_back(node);
    }
    AppendTile(project);
    Window().OpenProject(test::WriteProject(folder, "start.knw", project).string());
    ASSERT_EQ(Nodes().size(), 2u);
  }
};

// Clicking from tile to tile: each texture is made on the preview's device
// once, however often the tiles take turns; each tile shows its own nodes.
TEST_F(WindowEditing, TilesShownInTurnMakeEachTextureOnce) {
  // Tile 1: quad-a in grs01 (its floor and wall). Tile 2: quad-b in drt02:
  // drt02's floor, and grs01's wall, the set drt02 lacks.
  Project project;
  for (const auto& [name, set] : {std::pair{"t_grs01_quad-a", "grs01"}, {"t_grs01_quad-b", "drt02"}}) {
    TileNode node;
    node.meshName = name;
    node.textureSet = set;
    node.faceCount = 3;
    node.surfaces = {1, 2, 3};
    node.rotation = kIdentity3;
    AppendTile(project).nodes.push_back(node);
  }
  const int before = surface->Counting().textures;
  Window().OpenProject(test::WriteProject(folder, "turns.knw", project).string());
  ProjectTree& tree = Window().Projects();
  tree.expandAll();
  const auto click = [&](std::size_t tile) {
    test::ClickItem(tree, tree.ItemOf(harness->project.tiles[tile]->id, true));
    EXPECT_EQ(harness->project.currentTile, harness->project.tiles[tile].get());
    return surface->Counting().textures - before;
  };
  EXPECT_EQ(click(0), 2);
  EXPECT_EQ(click(1), 3);
  EXPECT_EQ(click(0), 3);
  EXPECT_EQ(click(1), 3);
  ASSERT_EQ(Nodes().size(), 1u);
  EXPECT_EQ(Nodes()[0]->name, "t_grs01_quad-b");
  EXPECT_EQ(Nodes()[0]->textureSet, "drt02");
  EXPECT_EQ(Nodes()[0]->faceMaterials, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(harness->shell.messages.empty());
}

TEST_F(WindowEditingOfAProject, ATextureSetReTexturesThePickedNodeAndMovesItLast) {
  const NodeMesh* first = Nodes()[0];
  ClickPreview(Over(first, 0, 0));
  ASSERT_EQ(Entries("secondList"), (std::vector<std::string>{"grs01", "drt02"}));
  Choose("secondList", 1);
  ASSERT_EQ(Nodes().size(), 2u);
  EXPECT_EQ(Nodes()[1], first);
  EXPECT_EQ(first->textureSet, "drt02");

  const auto path = folder.Path() / "sets.knw";
  SaveTo(path);
  const Project saved = Saved(path);
  ASSERT_EQ(saved.tiles[0]->nodes.size(), 2u);
  EXPECT_EQ(saved.tiles[0]->nodes[0].meshName, "t_grs01_quad-b");
  EXPECT_EQ(saved.tiles[0]->nodes[1].meshName, "t_grs01_quad-a");
  EXPECT_EQ(saved.tiles[0]->nodes[1].textureSet, "drt02");
}

struct PaintCase {
  const char* name;
  bool wholeGroup;
  std::vector<std::uint32_t> surfaces;  // of the clicked node after the click on group 0's face 1
};

class Painting : public WindowEditingOfAProject, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(Painting, TheClickedFaceOrItsGroupIsPaintedAndSaved) {
  const PaintCase& c = GetParam();
  Menu("actionViewWalkmesh");
  Choose("materials", 3);  // "3- Grass"
  QTest::mouseClick(Button(c.wholeGroup ? "surface" : "face"), Qt::LeftButton);
  EXPECT_EQ(Ui().paintWholeGroup, c.wholeGroup);
  const NodeMesh* node = Nodes()[0];
  const QPoint at = Over(node, 0, 1);
  const int redraws = harness->preview.redrawRequests;
  // A double click paints once: its second press is no click.
  QTest::mouseDClick(Window().windowHandle(), Qt::LeftButton, {}, surface->mapTo(&Window(), at));
  QTest::mouseRelease(Window().windowHandle(), Qt::LeftButton, {}, surface->mapTo(&Window(), at));
  EXPECT_EQ(harness->preview.redrawRequests, redraws + 1);
  EXPECT_EQ(node->faceMaterials, c.surfaces);

  // The paint stays through view switches and a visit to another tile.
  Menu("actionViewTile");
  Menu("actionViewWalkmesh");
  ClickProjectItem(ProjectTree::kTerrain, 1);
  ClickProjectItem(ProjectTree::kTerrain, 0);
  EXPECT_EQ(Ui().viewMode, ViewMode::WalkmeshView);
  const auto path = folder.Path() / "painted.knw";
  SaveTo(path);
  const Project saved = Saved(path);
  ASSERT_EQ(saved.tiles.size(), 2u);
  const Tile* painted = saved.tiles[0].get();
  ASSERT_EQ(painted->nodes.size(), 2u);
  EXPECT_EQ(painted->nodes[0].surfaces, c.surfaces);
  EXPECT_EQ(painted->nodes[1].surfaces, (std::vector<std::uint32_t>{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(FaceOrSurface, Painting,
                         ::testing::Values(PaintCase{"Face", false, {0, 3, 0}}, PaintCase{"Surface", true, {3, 3, 0}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowEditing, APlaceableIsCentredMovedScaledAndAdded) {
  ClickResource("m_box");
  ASSERT_EQ(Ui().viewMode, ViewMode::PlaceableView);
  AspectMesh* aspect = harness->scene.front().aspectMesh.get();
  // No tile is edited: a node entry is ignored.
  ClickResource("t_grs01_quad-a");
  EXPECT_EQ(Ui().viewMode, ViewMode::PlaceableView);
  ASSERT_EQ(harness->scene.size(), 1u);
  // The shown aspect is framed; centred, it stays in view.
  const int width = Ui().previewWidth, height = Ui().previewHeight;
  EXPECT_TRUE(BoxInView(Ui().camera, AspectDisplayBox(*aspect), width, height));
  Ui().camera.targetX += 40;

  QTest::mouseClick(Button("autoCenter"), Qt::LeftButton);
  EXPECT_TRUE(BoxInView(Ui().camera, AspectDisplayBox(*aspect), width, height));
  const Box box = AspectBounds(*aspect);
  const float s = aspect->scale;
  EXPECT_EQ(aspect->offset.x, -0.5f * (box.min.x + box.max.x) * s);
  EXPECT_EQ(aspect->offset.y, -0.5f * (box.min.y + box.max.y) * s);
  EXPECT_EQ(aspect->offset.z, -(box.min.z * s));

  auto* scale = static_cast<QPushButton*>(Button("scale"));
  QTest::mouseClick(scale, Qt::LeftButton);
  EXPECT_EQ(scale->text().toStdString(), "Done");
  // A right drag 10 down scales, a left drag moves in the floor plane.
  const auto drag = [&](Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(surface, button, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, button, {}, to);
  };
  drag(Qt::RightButton, {50, 50}, {50, 60});
  const float scaled = s - 10 * 0.02f;
  EXPECT_EQ(aspect->scale, scaled);
  const Vec3 centred = aspect->offset;
  drag(Qt::LeftButton, {50, 50}, {70, 50});
  EXPECT_NE(aspect->offset.x, centred.x);
  const Vec3 moved = aspect->offset;
  QTest::mouseClick(scale, Qt::LeftButton);
  EXPECT_EQ(scale->text().toStdString(), "Scale");

  QTest::mouseClick(Button("add"), Qt::LeftButton);
  ASSERT_EQ(harness->project.placeables.size(), 1u);
  const Placeable& added = *harness->project.placeables[0];
  EXPECT_EQ(added.name, "Item #0");
  EXPECT_EQ(harness->project.currentPlaceable, &added);
  ProjectTree& tree = Window().Projects();
  EXPECT_EQ(tree.SelectedItem()->text(0).toStdString(), "Item #0");
  EXPECT_EQ(added.scale, scaled);
  EXPECT_EQ(added.position.x, moved.x);
  EXPECT_EQ(added.position.y, moved.y);
  // While a placeable is edited, Add adds nothing.
  QTest::mouseClick(Button("add"), Qt::LeftButton);
  EXPECT_EQ(harness->project.placeables.size(), 1u);
}

}  // namespace
}  // namespace kn
