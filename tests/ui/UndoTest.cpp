// Undo and redo in the window: every kind of edit, made through the
// widgets, is one step; undoing it gives back the project's bytes from
// before it, redoing it those from after it, and each time the preview shows
// what a fresh load of the records shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>

#include <QTreeWidgetItemIterator>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dsres/Archives.h"
#include "platform/Files.h"
#include "preview/Camera.h"
#include "preview/Picking.h"
#include "project/ProjectFile.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "tools/sample/SampleWorld.h"
#include "ui/Trees.h"
#include "ui/UndoHistory.h"
#include "ui/dialogs/PlaceableDialog.h"
#include "ui/dialogs/TileDialog.h"
#include "ui/dialogs/TilesetDialog.h"
#include "ui/support/QuadWorld.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {
namespace {

TileNode Quad(const char* name, float y) {
  TileNode node;
  node.faceCount = 3;
  node.position = {0, y, 0};
  node.rotation = kIdentity3;
  node.meshName = name;
  node.textureSet = "grs01";
  node.surfaces = {1, 1, 3};
  return node;
}

// Tile #0 of two nodes one above the other, filling one grid cell, a feature "Wave"
// and a terrain tile "Upland" of one node each, and one placeable.
Project FixtureProject() {
  Project project;
  project.hakName = "fixture";
  Tile& first = AppendTile(project);
  first.nodes = {Quad("t_grs01_quad-a", 0), Quad("t_grs01_quad-b", 8)};
  first.columns = 1;
  first.rows = 1;
  first.originRow = 1;
  first.heights = {1, 2, 3, 4};
  Tile& wave = AppendTile(project);
  wave.name = "Wave";
  wave.isTerrain = 0;
  wave.nodes = {Quad("t_grs01_quad-a", 0)};
  Tile& hill = AppendTile(project);
  hill.name = "Upland";
  hill.nodes = {Quad("t_grs01_quad-b", 0)};
  Placeable& placeable = AppendPlaceable(project);
  placeable.aspectName = "m_box";
  return project;
}

// What a scene shows, as text: per part its node or aspect and its placement.
std::vector<std::string> SceneText(const SceneList& scene) {
  std::vector<std::string> lines;
  for (const ScenePart& part : scene) {
    std::ostringstream line;
    if (const NodeMesh* node = part.nodeMesh.get()) {
      line << "node " << node->name << " set " << node->textureSet << " part " << part.partIndex << " at "
           << node->position.x << "," << node->position.y << "," << node->position.z << " turn";
      for (float f : node->orientation) line << " " << f;
      line << " faces";
      for (std::uint32_t m : node->faceMaterials) line << " " << m;
    } else if (const AspectMesh* aspect = part.aspectMesh.get()) {
      line << "aspect " << aspect->name << " at " << aspect->offset.x << "," << aspect->offset.y << ","
           << aspect->offset.z << " scale " << aspect->scale;
    }
    line << (part.device ? " with device objects" : " without device objects");
    lines.push_back(line.str());
  }
  return lines;
}

class Undo : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteQuadArchives(folder);
    terrain = OpenArchive(folder.Path() / "Terrain.dsres");
    objects = OpenArchive(folder.Path() / "Objects.dsres");
    harness = std::make_unique<test::WindowHarness>(folder.Path());
    harness->Show();
    surface = harness->surface;
    const auto path = test::WriteProject(folder, "fixture.knw", FixtureProject());
    Window().OpenProject(path.string());
    Window().Projects().expandAll();
    harness->shell.messages.clear();
  }

  MainWindow& Window() { return harness->Window(); }
  Project& Doc() { return harness->project; }
  QUndoStack& Stack() { return Window().History().Stack(); }
  QComboBox* List(const char* name) { return test::List(Window(), name); }
  void Press(const char* name) { QTest::mouseClick(test::Button(Window(), name), Qt::LeftButton); }
  const NodeMesh* Node(std::size_t i) { return test::SceneNodes(harness->scene).at(i); }
  void ClickPreview(const NodeMesh* mesh, int group, int face) {
    QTest::mouseClick(surface, Qt::LeftButton, {}, test::PointOver(*harness, mesh, group, face));
  }
  QTreeWidgetItem* Item(ProjectTree::Group group, const char* text) {
    QTreeWidgetItem* parent = Window().Projects().GroupItem(group);
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->text(0) == QLatin1String(text)) return parent->child(i);
    ADD_FAILURE() << "no item " << text;
    return nullptr;
  }
  void Click(QTreeWidgetItem* item) { test::ClickItem(Window().Projects(), item); }
  void Popup(QTreeWidgetItem* item, const char* entry) { test::ChoosePopupEntry(*harness, item, entry); }
  void RightDrag(std::initializer_list<int> ys) {
    QTest::mousePress(surface, Qt::RightButton, {}, {60, 60});
    for (int y : ys) {
      QMouseEvent move(QEvent::MouseMove, QPointF(60, y), surface->mapToGlobal(QPointF(60, y)), Qt::NoButton,
                       Qt::RightButton, Qt::NoModifier);
      QApplication::sendEvent(surface, &move);
    }
    QTest::mouseRelease(surface, Qt::RightButton, {}, {60, ys.size() ? *(ys.end() - 1) : 60});
  }
  // Create HAK into the folder's "hak" folder with these answers and, for
  // its chooser, this file there; the build's report is not kept.
  void CreateHak(std::deque<bool> answers, const char* chosen = nullptr) {
    const std::filesystem::path out = folder.Path() / "hak";
    std::filesystem::create_directories(out);
    harness->settings.hakPath = out.string() + "/";
    harness->shell.answers = std::move(answers);
    if (chosen) harness->shell.files.push_back((out / chosen).string());
    test::TriggerMenu(Window(), "actionCreateHak");
    harness->shell.messages.clear();
  }
  // What the records give when they are loaded afresh, as the scene shows them.
  std::vector<std::string> FreshScene() {
    ArchiveSet archives{*terrain, *objects, harness->shell};
    SceneList fresh;
    if (const Tile* tile = Doc().currentTile) {
      KeptNodes kept;
      fresh = LoadEditedTile(*tile, archives, harness->surface ? &Hook() : nullptr, kept);
    } else if (const Placeable* placeable = Doc().currentPlaceable) {
      fresh = LoadPlaceableScene(*placeable, archives, &Hook());
    } else {
      return SceneText(harness->scene);  // an aspect of the resource tree: no record shows it
    }
    return SceneText(fresh);
  }
  // Device objects are made for every part of the window's scene; the
  // fresh one only has to have them too.
  PartDeviceHook& Hook() {
    struct Marks : PartDeviceHook {
      std::unique_ptr<PartDeviceObjects> CreateNodePart(const NodeMesh&, int) override {
        return std::make_unique<PartDeviceObjects>();
      }
      std::unique_ptr<PartDeviceObjects> CreateAspectPart(const AspectMesh&, int, int) override {
        return std::make_unique<PartDeviceObjects>();
      }
    };
    static Marks marks;
    return marks;
  }

  test::TempFolder folder{"uiundo"};
  std::unique_ptr<ResourceArchive> terrain, objects;
  std::unique_ptr<test::WindowHarness> harness;
  test::RecordingPreview* surface = nullptr;
};

struct EditCase {
  const char* what;
  std::function<void(Undo&)> arrange;  // not an edit: choosing what to edit
  std::function<void(Undo&)> edit;
  const char* step;  // the step's name in the Edit menu
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

class UndoEveryEdit : public Undo, public ::testing::WithParamInterface<EditCase> {};

TEST_P(UndoEveryEdit, UndoGivesTheBytesBeforeAndRedoTheBytesAfter) {
  const EditCase& c = GetParam();
  if (c.arrange) c.arrange(*this);
  ASSERT_FALSE(Window().isWindowModified()) << "choosing is no edit";
  ASSERT_EQ(Stack().count(), 0);
  const std::vector<std::byte> before = EncodeProject(Doc());
  c.edit(*this);
  const std::vector<std::byte> after = EncodeProject(Doc());
  ASSERT_NE(after, before) << "the edit changed the records at once";
  ASSERT_EQ(Stack().count(), 1) << "one step";
  EXPECT_EQ(test::MenuAction(Window(), "actionUndo")->text().toStdString(), std::string("&Undo ") + c.step);
  EXPECT_TRUE(Window().isWindowModified());
  EXPECT_EQ(SceneText(harness->scene), FreshScene());

  test::TriggerMenu(Window(), "actionUndo");
  EXPECT_EQ(Stack().index(), 0);
  EXPECT_EQ(EncodeProject(Doc()), before);
  EXPECT_EQ(SceneText(harness->scene), FreshScene());
  EXPECT_FALSE(Window().isWindowModified()) << "back where the file was";
  EXPECT_EQ(test::MenuAction(Window(), "actionRedo")->text().toStdString(), std::string("&Redo ") + c.step);
  EXPECT_FALSE(test::MenuAction(Window(), "actionUndo")->isEnabled());

  test::TriggerMenu(Window(), "actionRedo");
  EXPECT_EQ(EncodeProject(Doc()), after);
  EXPECT_EQ(SceneText(harness->scene), FreshScene());
  EXPECT_TRUE(Window().isWindowModified());

  // Twice more, through the keys of the window (active again after a dialog).
  QApplication::setActiveWindow(&Window());
  for (int i = 0; i < 2; ++i) {
    QTest::keyClick(&Window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(EncodeProject(Doc()), before);
    QTest::keyClick(&Window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(EncodeProject(Doc()), after);
    QTest::keyClick(&Window(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&Window(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(EncodeProject(Doc()), after);
  }
  EXPECT_EQ(SceneText(harness->scene), FreshScene());
  // The box's texture is not in the archive, which the preview says; nothing else is said.
  for (const auto& message : harness->shell.messages)
    EXPECT_EQ(message.text.rfind("Texture", 0), 0u) << message.text;
}

void Walkmesh(Undo& t) {
  test::TriggerMenu(t.Window(), "actionViewWalkmesh");
}
void PickFirst(Undo& t) { t.ClickPreview(t.Node(0), 0, 0); }
void ShowPlaceable(Undo& t) { t.Click(t.Item(ProjectTree::kPlaceables, "Item #0")); }

INSTANTIATE_TEST_SUITE_P(
    Edits, UndoEveryEdit,
    ::testing::Values(
        EditCase{"PaintFace", Walkmesh, [](Undo& w) { w.ClickPreview(w.Node(1), 1, 0); }, "Paint Face"},
        EditCase{"PaintSurface",
                 [](Undo& w) {
                   Walkmesh(w);
                   w.Press("surface");
                   test::ChooseEntry(*w.List("materials"), 6);
                 },
                 [](Undo& w) { w.ClickPreview(w.Node(0), 1, 0); }, "Paint Surface"},
        EditCase{"AttachNode", PickFirst,
                 [](Undo& w) {
                   test::ClickResource(w.Window(), "t_grs01_quad-b");
                   test::ChooseEntry(*w.List("pickedDoors"), 1);
                   test::ChooseEntry(*w.List("secondList"), 1);
                   w.Press("attach");
                 },
                 "Attach Node"},
        EditCase{"DeleteNode", PickFirst,
                 [](Undo& w) {
                   w.surface->setFocus();
                   QTest::keyClick(w.surface, Qt::Key_Delete);
                 },
                 "Delete Node"},
        EditCase{"TextureSet", PickFirst,
                 [](Undo& w) { test::ChooseEntry(*w.List("secondList"), 1); }, "Texture Set"},
        EditCase{"AddPlaceable", [](Undo& w) { test::ClickResource(w.Window(), "m_box"); },
                 [](Undo& w) { w.Press("add"); }, "Add Placeable"},
        EditCase{"ScaleDrag",
                 [](Undo& w) {
                   ShowPlaceable(w);
                   w.Press("scale");
                 },
                 [](Undo& w) { w.RightDrag({62, 66, 70, 75}); }, "Scale Placeable"},
        EditCase{"AutoCenter", ShowPlaceable, [](Undo& w) { w.Press("autoCenter"); }, "AutoCenter"},
        EditCase{"TileProperties", nullptr,
                 [](Undo& w) {
                   test::WhenModal([](PropertyDialog* dialog) {
                     auto* tile = dynamic_cast<TileDialog*>(dialog);
                     ASSERT_NE(tile, nullptr);
                     test::TypeInto(tile->NameEdit(), "Renamed");
                     test::TypeInto(tile->Corner(3), "9");
                     test::Click(dialog->OkButton());
                   });
                   w.Popup(w.Item(ProjectTree::kTerrain, "Tile #0"), "Properties");
                 },
                 "Tile Properties"},
        EditCase{"PlaceableProperties", nullptr,
                 [](Undo& w) {
                   test::WhenModal([](PropertyDialog* dialog) {
                     auto* placeable = dynamic_cast<PlaceableDialog*>(dialog);
                     ASSERT_NE(placeable, nullptr);
                     test::TypeInto(placeable->NameEdit(), "Crate");
                     test::TypeInto(placeable->ScaleBox(), "4.5");
                     test::Click(dialog->OkButton());
                   });
                   w.Popup(w.Item(ProjectTree::kPlaceables, "Item #0"), "Properties");
                 },
                 "Placeable Properties"},
        EditCase{"TilesetProperties", nullptr,
                 [](Undo& w) {
                   test::WhenModal([](PropertyDialog* dialog) {
                     auto* tileset = dynamic_cast<TilesetDialog*>(dialog);
                     ASSERT_NE(tileset, nullptr);
                     test::TypeInto(tileset->PrefixEdit(), "abc");
                     test::TypeInto(tileset->TransitionBox(), "7");
                     test::Click(dialog->OkButton());
                   });
                   test::TriggerMenu(w.Window(), "actionTilesetProperties");
                 },
                 "Tileset Properties"},
        EditCase{"NewTile", nullptr, [](Undo& w) { w.Popup(nullptr, "New Tile"); }, "New Tile"},
        EditCase{"DeleteTile", nullptr,
                 [](Undo& w) { w.Popup(w.Item(ProjectTree::kFeatures, "Wave"), "Delete Tile"); },
                 "Delete Tile"},
        EditCase{"DeleteTheShownTile", [](Undo& w) { w.Click(w.Item(ProjectTree::kTerrain, "Upland")); },
                 [](Undo& w) { w.Popup(w.Item(ProjectTree::kTerrain, "Upland"), "Delete Tile"); },
                 "Delete Tile"},
        EditCase{"CopyTile", nullptr,
                 [](Undo& w) { w.Popup(w.Item(ProjectTree::kTerrain, "Tile #0"), "Copy Tile"); },
                 "Copy Tile"},
        EditCase{"ToTerrain", nullptr,
                 [](Undo& w) { w.Popup(w.Item(ProjectTree::kFeatures, "Wave"), "To Terrain"); },
                 "To Terrain"},
        EditCase{"ToFeatures", nullptr,
                 [](Undo& w) { w.Popup(w.Item(ProjectTree::kTerrain, "Upland"), "To Features"); },
                 "To Features"},
        // The build measures the grids of Wave and Upland, which have none yet.
        EditCase{"CreateHak", nullptr, [](Undo& w) { w.CreateHak({true}); }, "Update Tile Grids"},
        EditCase{"CreateHakInAFileChosen", nullptr, [](Undo& w) { w.CreateHak({false}, "other.hak"); },
                 "Set HAK Name and Update Tile Grids"},
        EditCase{"ExportModel", [](Undo& w) { w.Click(w.Item(ProjectTree::kFeatures, "Wave")); },
                 [](Undo& w) {
                   w.harness->shell.files.push_back((w.folder.Path() / "wave.mdl").string());
                   test::TriggerMenu(w.Window(), "actionExportModel");
                 },
                 "Update Tile Grid"},
        EditCase{"DeleteItem", ShowPlaceable,
                 [](Undo& w) { w.Popup(w.Item(ProjectTree::kPlaceables, "Item #0"), "Delete Item"); },
                 "Delete Item"}),
    test::CaseName());

TEST_F(Undo, APendingNodeIsOneStepAndCancellingItLeavesNone) {
  ClickPreview(Node(0), 0, 0);
  const std::vector<std::byte> before = EncodeProject(Doc());
  test::ClickResource(Window(), "t_grs01_quad-b");
  test::ChooseEntry(*List("pickedDoors"), 1);
  EXPECT_EQ(Stack().count(), 1);
  Press("cancel");
  EXPECT_EQ(Stack().count(), 0);
  EXPECT_EQ(EncodeProject(Doc()), before);
  EXPECT_FALSE(Window().isWindowModified());
}

TEST_F(Undo, ChoosingAndLookingAreNoSteps) {
  Click(Item(ProjectTree::kFeatures, "Wave"));
  Click(Item(ProjectTree::kPlaceables, "Item #0"));
  test::ClickResource(Window(), "m_box");
  Click(Item(ProjectTree::kTerrain, "Tile #0"));
  ClickPreview(Node(0), 0, 0);
  test::TriggerMenu(Window(), "actionViewWalkmesh");
  test::TriggerMenu(Window(), "actionResetCamera");
  QTest::mousePress(surface, Qt::LeftButton, Qt::ControlModifier, {50, 50});
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::ControlModifier, {80, 80});
  test::TriggerMenu(Window(), "actionViewTile");
  EXPECT_EQ(Stack().count(), 0);
  EXPECT_FALSE(Window().isWindowModified());
  EXPECT_EQ(Window().windowTitle().toStdString(), "fixture.knw[*] \u2014 Kestrel NWN");
}

TEST_F(Undo, AfterCreateHakTheTitleAndTheSavedFileTellTheTruth) {
  const auto file = folder.Path() / "fixture.knw";
  const std::vector<std::byte> opened = ReadWholeFile(file).value();
  const auto hakFile = folder.Path() / "hak" / "fixture.hak";
  CreateHak({true});
  const std::vector<std::byte> hak = ReadWholeFile(hakFile).value();
  EXPECT_TRUE(Window().isWindowModified()) << "the records hold grids the file does not";
  EXPECT_EQ(Window().windowTitle().toStdString(), "fixture.knw[*] \u2014 Kestrel NWN");
  // Wave's and Upland's one node is a row of no whole cell.
  for (const auto& tile : Doc().tiles)
    EXPECT_EQ(std::pair(tile->columns, tile->rows), std::pair(1, tile->name == "Tile #0" ? 1 : 0)) << tile->name;
  test::TriggerMenu(Window(), "actionSave");
  EXPECT_FALSE(Window().isWindowModified());
  EXPECT_EQ(ReadWholeFile(file).value(), EncodeProject(Doc()));
  EXPECT_NE(ReadWholeFile(file).value(), opened);

  // Built again, the grids are the saved ones: no step, still clean, and the
  // HAK does not depend on whether the grids were stored.
  CreateHak({true});  // replace it
  EXPECT_EQ(Stack().count(), 1);
  EXPECT_FALSE(Window().isWindowModified());
  EXPECT_EQ(ReadWholeFile(hakFile).value(), hak);

  // Undone after the save: the grids as opened, modified again; their HAK
  // is the same.
  test::TriggerMenu(Window(), "actionUndo");
  EXPECT_EQ(EncodeProject(Doc()), opened);
  EXPECT_TRUE(Window().isWindowModified());
  CreateHak({true});
  EXPECT_EQ(ReadWholeFile(hakFile).value(), hak);
  EXPECT_TRUE(Window().isWindowModified());
}

TEST_F(Undo, UndoAfterASaveMakesTheProjectModifiedAgain) {
  ClickPreview(Node(0), 0, 0);
  test::TriggerMenu(Window(), "actionViewWalkmesh");
  ClickPreview(Node(0), 1, 0);
  ClickPreview(Node(1), 1, 0);
  ASSERT_EQ(Stack().count(), 2);
  QTest::keyClick(&Window(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(harness->shell.choices.empty()) << "Save writes the opened file without asking";
  EXPECT_FALSE(Window().isWindowModified());
  const auto file = folder.Path() / "fixture.knw";
  EXPECT_EQ(ReadWholeFile(file).value(), EncodeProject(Doc()));
  test::TriggerMenu(Window(), "actionUndo");
  EXPECT_TRUE(Window().isWindowModified());
  test::TriggerMenu(Window(), "actionRedo");
  EXPECT_FALSE(Window().isWindowModified());
  // A new project starts with an empty history.
  harness->shell.buttonAnswers.push_back(1);  // Discard (nothing to discard: asked only when modified)
  test::TriggerMenu(Window(), "actionNew");
  EXPECT_TRUE(harness->shell.asked.empty());
  EXPECT_EQ(Stack().count(), 0);
  EXPECT_EQ(Window().windowTitle().toStdString(), "Untitled[*] \u2014 Kestrel NWN");
}

}  // namespace
}  // namespace kn

namespace kn {
namespace {

// A seeded run of 300 edits of every kind over the sample world, with saves
// between them: undoing every step gives the bytes the project was opened
// with, redoing every step the bytes it ended with, and the project is clean
// exactly at the step it was last saved at, where it holds that file's bytes.
class UndoSampleWorld : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    std::string error;
    ASSERT_TRUE(WriteSampleWorld(folder.Path(), SampleOptions{}, nullptr, &error)) << error;
    harness = std::make_unique<test::WindowHarness>(folder.Path());
    harness->Show();
    Window().OpenProject((folder.Path() / "sample.knw").string());
    Tree().expandAll();
    Window().Resources().expandAll();
    for (QTreeWidgetItemIterator it(&Window().Resources()); *it; ++it)
      if (ResourceTree::KindOf(*it) == 's')
        nodeEntries.push_back(*it);
      else if (ResourceTree::KindOf(*it) == 'a')
        aspectEntries.push_back(*it);
  }
  MainWindow& Window() { return harness->Window(); }
  ProjectTree& Tree() { return Window().Projects(); }
  QUndoStack& Stack() { return Window().History().Stack(); }
  QComboBox* List(const char* name) { return test::List(Window(), name); }
  void Press(const char* name) { QTest::mouseClick(test::Button(Window(), name), Qt::LeftButton); }
  std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
  std::vector<QTreeWidgetItem*> Items(ProjectTree::Group group) {
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < Tree().GroupItem(group)->childCount(); ++i) items.push_back(Tree().GroupItem(group)->child(i));
    return items;
  }
  QTreeWidgetItem* AnyTile() {
    std::vector<QTreeWidgetItem*> tiles = Items(ProjectTree::kTerrain);
    for (QTreeWidgetItem* item : Items(ProjectTree::kFeatures)) tiles.push_back(item);
    return tiles[Pick(tiles.size())];
  }
  void Popup(QTreeWidgetItem* item, const char* entry) { test::ChoosePopupEntry(*harness, item, entry); }
  // A point of the preview over some face of the scene, if any is in view.
  std::optional<QPoint> FacePoint() {
    const QWidget* surface = harness->previewWidget;
    const int w = surface->width(), h = surface->height();
    const Camera& camera = Window().Ui().camera;
    const Matrix4 projection = PreviewProjection(w, h), view = ViewMatrix(camera);
    std::vector<QPoint> hits;
    for (int y = 5; y < h; y += 20)
      for (int x = 5; x < w; x += 20)
        if (PickFace(harness->scene, projection, view, w, h, x, y)) hits.emplace_back(x, y);
    if (hits.empty()) return std::nullopt;
    return hits[Pick(hits.size())];
  }
  void ClickPreview(QPoint at) { QTest::mouseClick(harness->surface, Qt::LeftButton, {}, at); }
  void View(const char* action) { test::TriggerMenu(Window(), action); }

  std::size_t kind = 0, sub = 9;
  void OneEdit() {
    switch (kind = Pick(11)) {
      case 0: {  // paint a face or a surface of some tile
        test::ClickItem(Tree(), AnyTile());
        View("actionViewWalkmesh");
        Press(Pick(2) ? "face" : "surface");
        test::ChooseEntry(*List("materials"), static_cast<int>(Pick(18)));
        if (auto at = FacePoint()) ClickPreview(*at);
        View("actionViewTile");
        break;
      }
      case 1: {  // attach a node at a picked node's door
        test::ClickItem(Tree(), AnyTile());
        if (auto at = FacePoint()) ClickPreview(*at);
        test::ClickItem(Window().Resources(), nodeEntries[Pick(nodeEntries.size())]);
        if (List("pickedDoors")->count() > 0)
          test::ChooseEntry(*List("pickedDoors"), static_cast<int>(Pick(List("pickedDoors")->count())));
        if (Window().Ui().pendingNode) Press(Pick(4) ? "attach" : "cancel");
        break;
      }
      case 2: {  // delete a node, or give it another texture set
        test::ClickItem(Tree(), AnyTile());
        if (auto at = FacePoint()) ClickPreview(*at);
        if (!Window().Ui().pickedNode) break;
        if (Pick(2) && List("secondList")->count() > 0) {
          test::ChooseEntry(*List("secondList"), static_cast<int>(Pick(List("secondList")->count())));
        } else {
          harness->surface->setFocus();
          QTest::keyClick(harness->surface, Qt::Key_Delete);
        }
        break;
      }
      case 3: Popup(Pick(3) ? AnyTile() : nullptr, "New Tile"); break;
      case 4: Popup(AnyTile(), "Copy Tile"); break;
      case 5: Popup(AnyTile(), "Delete Tile"); break;  // the first tile refuses
      case 6: {  // not offered for the first tile: dismissed
        QTreeWidgetItem* tile = AnyTile();
        Popup(tile, tile->parent() == Tree().GroupItem(ProjectTree::kTerrain) ? "To Features" : "To Terrain");
        break;
      }
      case 7: {  // a placeable: added, dragged, centred or deleted
        if (Pick(3) == 0 || Items(ProjectTree::kPlaceables).empty()) {
          test::ClickItem(Window().Resources(), aspectEntries[Pick(aspectEntries.size())]);
          Press("add");
          break;
        }
        std::vector<QTreeWidgetItem*> items = Items(ProjectTree::kPlaceables);
        QTreeWidgetItem* item = items[Pick(items.size())];
        test::ClickItem(Tree(), item);
        switch (sub = Pick(3)) {
          case 0: {
            Press("scale");
            QWidget* surface = harness->surface;
            const Qt::MouseButton button = Pick(2) ? Qt::LeftButton : Qt::RightButton;
            QTest::mousePress(surface, button, {}, {100, 100});
            for (int step = 1; step <= 3; ++step) {
              const QPointF to(100 + 4 * step, 100 + 3 * step);
              QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, button, Qt::NoModifier);
              QApplication::sendEvent(surface, &move);
            }
            QTest::mouseRelease(surface, button, {}, {112, 109});
            Press("scale");
            break;
          }
          case 1: Press("autoCenter"); break;
          default: Popup(item, "Delete Item"); break;
        }
        break;
      }
      case 8: {  // the tileset's properties
        const QString prefix = QStringLiteral("p%1").arg(Pick(1000));
        test::WhenModal([prefix](PropertyDialog* dialog) {
          auto* tileset = dynamic_cast<TilesetDialog*>(dialog);
          ASSERT_NE(tileset, nullptr);
          test::TypeInto(tileset->PrefixEdit(), prefix);
          test::Click(dialog->OkButton());
        });
        test::TriggerMenu(Window(), "actionTilesetProperties");
        break;
      }
      case 9: {  // a tile's name
        const QString name = QStringLiteral("T%1").arg(Pick(1000));
        test::WhenModal([name](PropertyDialog* dialog) {
          auto* tile = dynamic_cast<TileDialog*>(dialog);
          if (!tile) return;  // an incomplete tile has no dialog
          test::TypeInto(tile->NameEdit(), name);
          test::Click(dialog->OkButton());
        });
        Popup(AnyTile(), "Properties");
        QCoreApplication::processEvents();  // the driver of a dialog that did not open
        break;
      }
      default: {  // a save
        QApplication::setActiveWindow(&Window());
        QTest::keyClick(&Window(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_FALSE(Window().isWindowModified());
        saved = ReadWholeFile(folder.Path() / "sample.knw").value();
        EXPECT_EQ(saved, EncodeProject(harness->project));
        break;
      }
    }
  }

  test::TempFolder folder{"uiundoworld"};
  std::unique_ptr<test::WindowHarness> harness;
  std::vector<QTreeWidgetItem*> nodeEntries, aspectEntries;
  std::mt19937 random{24};
  std::vector<std::byte> saved;
};

TEST_F(UndoSampleWorld, ThreeHundredEditsUndoneAndRedone) {
  ASSERT_FALSE(nodeEntries.empty());
  ASSERT_FALSE(aspectEntries.empty());
  const std::vector<std::byte> start = EncodeProject(harness->project);
  saved = start;
  for (int i = 0; i < 300; ++i) {
    OneEdit();
    if (HasFatalFailure()) return;
    // Modified exactly when the records differ from the file last written.
    ASSERT_EQ(Window().isWindowModified(), !Stack().isClean()) << "edit " << i;
    if (Stack().isClean()) {
      ASSERT_EQ(EncodeProject(harness->project), saved) << "edit " << i << " of kind " << kind << "/" << sub;
    }
  }
  harness->shell.messages.clear();
  const std::vector<std::byte> end = EncodeProject(harness->project);
  const int steps = Stack().index();
  ASSERT_GT(steps, 100);
  for (int i = steps; i > 0; --i) {
    test::TriggerMenu(Window(), "actionUndo");
    ASSERT_EQ(Stack().index(), i - 1);
    ASSERT_EQ(Window().isWindowModified(), !Stack().isClean());
    if (Stack().isClean()) {
      ASSERT_EQ(EncodeProject(harness->project), saved) << "step " << i;
    }
  }
  EXPECT_EQ(EncodeProject(harness->project), start);
  for (int i = 0; i < steps; ++i) {
    test::TriggerMenu(Window(), "actionRedo");
    ASSERT_EQ(Window().isWindowModified(), !Stack().isClean());
    if (Stack().isClean()) {
      ASSERT_EQ(EncodeProject(harness->project), saved) << "step " << i;
    }
  }
  EXPECT_EQ(EncodeProject(harness->project), end);
  EXPECT_TRUE(harness->shell.messages.empty()) << harness->shell.messages.front().text;
}

}  // namespace
}  // namespace kn
