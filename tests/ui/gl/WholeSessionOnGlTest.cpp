// The window's acceptance test: a whole session on the sample world in the
// real window with the OpenGL preview, under a virtual X server, driven by
// mouse and key events alone. A tile of two nodes is built door to door, its
// walkmesh painted, its corner heights typed into the tile's properties, a
// placeable added and scaled, the project saved and its HAK created; the
// batch build of the saved project must make the same HAK, byte for byte.
// The preview is grabbed in each of its three views and must show the scene.
#include <gtest/gtest.h>

#include <QSpinBox>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "app/Batch.h"
#include "package/HakReader.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "project/ProjectFile.h"
#include "preview/Framing.h"
#include "preview/gl/GlPreviewWidget.h"
#include "preview/gl/GlStartup.h"
#include "preview_gl/GlDriver.h"
#include "support/TempFolder.h"
#include "tools/sample/SampleWorld.h"
#include "ui/Trees.h"
#include "ui/dialogs/TileDialog.h"
#include "ui/support/SessionChecks.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {
namespace {

// Opens a menu of the menu bar with Alt and its letter, then chooses the
// item of the other letter, as a user does with the keyboard.
void MenuKeys(MainWindow& window, Qt::Key menu, Qt::Key item) {
  QTest::keyClick(&window, menu, Qt::AltModifier);
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr) << "the menu did not open";
  QTest::keyClick(popup, item);
}

// A drag of one button on the preview from one point to another.
void Drag(QWidget* preview, Qt::MouseButton button, QPoint from, QPoint to) {
  QTest::mousePress(preview, button, {}, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), preview->mapToGlobal(QPointF(to)), Qt::NoButton, button,
                   Qt::NoModifier);
  QApplication::sendEvent(preview, &move);
  QTest::mouseRelease(preview, button, {}, to);
}

// A grabbed frame and its colours other than the clear grey and the white
// of the cell marker and wire frames: what the scene shows.
struct Shot {
  QImage image;
  std::set<QRgb> colours;
  std::size_t scenePixels = 0;
  bool Has(int r, int g, int b, int tolerance = 2) const {
    return std::any_of(colours.begin(), colours.end(), [&](QRgb c) {
      return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
             std::abs(qBlue(c) - b) <= tolerance;
    });
  }
};

// The preview's frame as it is on screen, kept as name.png in folder.
Shot Grab(GlPreviewWidget& preview, const std::filesystem::path& folder, const std::string& name) {
  Shot shot{preview.grabFramebuffer(), {}};
  for (int y = 0; y < shot.image.height(); ++y)
    for (int x = 0; x < shot.image.width(); ++x) {
      const QRgb c = shot.image.pixel(x, y) | 0xff000000u;
      if (c == qRgb(128, 128, 128) || c == qRgb(255, 255, 255)) continue;
      shot.colours.insert(c);
      ++shot.scenePixels;
    }
  EXPECT_TRUE(shot.image.save(QString::fromStdString((folder / (name + ".png")).string())));
  return shot;
}

// The sample world written into world, and a window on it with the OpenGL
// preview, its settings naming the world's folder.
void OpenOnSampleWorld(const std::filesystem::path& world, std::unique_ptr<test::WindowHarness>& harness,
                       GlPreviewWidget*& preview) {
  std::string error;
  ASSERT_TRUE(WriteSampleWorld(world, SampleOptions{}, nullptr, &error)) << error;
  const GlProbe probe = ProbeGlContext();
  ASSERT_TRUE(probe.ok) << probe.reason;
  auto made = std::make_unique<GlPreviewWidget>(nullptr, probe.maxTextureSize);
  preview = made.get();
  harness = std::make_unique<test::WindowHarness>(world, std::move(made));
  harness->settings.dsPath = world.string() + "/";
}

// Shown at 1000 x 750 and active, as a user works with it.
void ShowActive(test::WindowHarness& harness) {
  harness.Window().resize(1000, 750);
  harness.Show();
  harness.Window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.Window()));
}

TEST(WholeSessionOnGl, TheWindowBuildsATilesetHakThatTheBatchBuildMakesAlike) {
  test::TempFolder folder{"glsession"};
  ASSERT_TRUE(folder);
  for (const char* sub : {"window", "batch"}) std::filesystem::create_directory(folder / sub);
  // The frames grabbed; KN_SESSION_SHOTS names a folder to keep them in.
  const char* keep = std::getenv("KN_SESSION_SHOTS");
  const std::filesystem::path shots = keep && *keep ? std::filesystem::path(keep) : folder / "shots";
  std::filesystem::create_directories(shots);

  std::unique_ptr<test::WindowHarness> opened;
  GlPreviewWidget* preview = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenOnSampleWorld(folder / "world", opened, preview));
  test::WindowHarness& harness = *opened;
  harness.settings.hakPath = (folder / "window").string() + "/";
  ASSERT_NO_FATAL_FAILURE(ShowActive(harness));
  MainWindow& window = harness.Window();
  ASSERT_EQ(preview->SetupFailure(), "");
  test::KeepGlDriverLoaded();
  const auto list = [&](const char* name) { return test::List(window, name); };
  const auto click = [&](const char* name) { QTest::mouseClick(test::Button(window, name), Qt::LeftButton); };

  // ------------------------------------------------------------ acting
  ASSERT_NO_FATAL_FAILURE(test::AttachTwoFloorNodes(harness, preview));
  const NodeMesh* first = test::SceneNodes(harness.scene)[0];
  const NodeMesh* second = test::SceneNodes(harness.scene)[1];
  const Shot tileView = Grab(*preview, shots, "tileview");

  // Grass on the first node's first texture group; dirt on one face of the
  // second node, with a double click (its second press is no second paint).
  MenuKeys(window, Qt::Key_V, Qt::Key_W);
  ASSERT_EQ(window.Ui().viewMode, ViewMode::WalkmeshView);
  test::ChooseEntry(*list("materials"), 3);
  click("surface");
  QTest::mouseClick(preview, Qt::LeftButton, {}, test::PointOver(harness, first, 0, -1));
  test::ChooseEntry(*list("materials"), 1);
  click("face");
  // Through the window, so that Qt itself finds the double click.
  const QPoint dirtAt = preview->mapTo(&window, test::PointOver(harness, second, 0, -1));
  QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, dirtAt);
  const Shot walkmeshView = Grab(*preview, shots, "walkmeshview");
  // (The tile's properties load the tile's scene again: the paint is read here.)
  EXPECT_EQ(first->faceMaterials.front(), 3u);
  EXPECT_EQ(std::count(second->faceMaterials.begin(), second->faceMaterials.end(), 1u), 1);

  // A crate, centred and scaled down.
  test::ClickResource(window, "m_i_crate");
  ASSERT_EQ(window.Ui().viewMode, ViewMode::PlaceableView);
  click("autoCenter");
  // Only the aspect's first material is shown, the crate's sides, edge on
  // from straight above: the camera is tilted (a middle button drag turns it).
  Drag(preview, Qt::MiddleButton, {400, 300}, {400, 360});
  const Shot placeableView = Grab(*preview, shots, "placeableview");
  click("scale");
  Drag(preview, Qt::RightButton, {60, 60}, {60, 70});
  click("scale");
  click("add");

  // The corner heights of the tile's first cell, typed into its properties.
  MenuKeys(window, Qt::Key_V, Qt::Key_T);
  ProjectTree& tree = window.Projects();
  tree.expandAll();
  QTreeWidgetItem* tileItem = tree.GroupItem(ProjectTree::kTerrain)->child(0);
  ASSERT_NE(tileItem, nullptr);
  bool typed = false;
  test::WhenModal([&](PropertyDialog* dialog) {
    auto* tileDialog = dynamic_cast<TileDialog*>(dialog);
    ASSERT_NE(tileDialog, nullptr);
    const char* heights[] = {"1", "2", "0", "1"};
    for (int i = 0; i < TileDialog::kCorners; ++i) test::TypeInto(tileDialog->Corner(i), heights[i]);
    test::Click(dialog->OkButton());
    typed = true;
  });
  test::ChoosePopupEntry(harness, tileItem, "Properties");
  ASSERT_TRUE(typed);

  const std::filesystem::path project = folder / "session.knw";
  harness.shell.files.push_back(project.string());
  MenuKeys(window, Qt::Key_F, Qt::Key_S);
  harness.shell.answers.push_back(true);  // create the HAK
  MenuKeys(window, Qt::Key_F, Qt::Key_R);

  // ------------------------------------------------------------ checking
  // What was done is in the saved project: the paint (grass on the first
  // node's first group, dirt on one face of the second), the typed corner
  // heights (every other corner 0), the scaled crate.
  const auto saved = DecodeProject(ReadWholeFile(project).value_or(std::vector<std::byte>{}));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->tiles.size(), 1u);
  const Tile& tile = *saved->tiles[0];
  ASSERT_EQ(tile.nodes.size(), 2u);
  EXPECT_EQ(tile.nodes[0].surfaces.front(), 3u);
  EXPECT_EQ(std::count(tile.nodes[1].surfaces.begin(), tile.nodes[1].surfaces.end(), 1u), 1);
  std::vector<std::int32_t> heights = tile.heights;
  std::sort(heights.begin(), heights.end());
  std::vector<std::int32_t> typedHeights(heights.size() >= 3 ? heights.size() - 3 : 0, 0);
  typedHeights.insert(typedHeights.end(), {1, 1, 2});
  EXPECT_EQ(heights, typedHeights);
  ASSERT_EQ(saved->placeables.size(), 1u);
  EXPECT_EQ(saved->placeables[0]->aspectName, "m_i_crate.asp");
  EXPECT_LT(saved->placeables[0]->scale, 1.0f);

  // The frames show the scene, not a blank clear colour: the tile's two
  // textures (two colours each, in two shades: the picked node is drawn
  // white, the others grey), the crate's checkered side, the walkmesh with
  // its grass green and dirt fills.
  const std::size_t area = static_cast<std::size_t>(tileView.image.width()) * static_cast<std::size_t>(tileView.image.height());
  EXPECT_GE(tileView.colours.size(), 6u);
  EXPECT_GT(tileView.scenePixels, area / 10);
  EXPECT_GE(placeableView.colours.size(), 2u);
  EXPECT_GT(placeableView.scenePixels, area / 1000);
  EXPECT_TRUE(walkmeshView.Has(0, 255, 0)) << "no grass in the walkmesh view";
  EXPECT_TRUE(walkmeshView.Has(179, 128, 51)) << "no dirt in the walkmesh view";
  EXPECT_FALSE(tileView.Has(0, 255, 0, 0)) << "the tile view shows the walkmesh paint";

  const std::filesystem::path hak = folder / "window" / (harness.project.hakName + ".hak");
  test::ExpectSessionHak(harness, folder, project, hak, true);
}

// A fresh window on the sample world: the tile chosen is framed, a node
// picked in it is outlined wholly inside the preview's pixels, and the
// wheel zooms by 0.9 a notch.
TEST(PreviewOnGl, APickedNodeOfAFreshWindowIsWhollyOnScreenAndTheWheelZooms) {
  test::TempFolder folder{"glframing"};
  ASSERT_TRUE(folder);
  const std::filesystem::path world = folder / "world";
  std::unique_ptr<test::WindowHarness> opened;
  GlPreviewWidget* preview = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenOnSampleWorld(world, opened, preview));
  test::WindowHarness& harness = *opened;
  harness.Show();
  MainWindow& window = harness.Window();
  ASSERT_EQ(preview->SetupFailure(), "");
  test::KeepGlDriverLoaded();
  window.OpenProject((world / "sample.knw").string());
  ProjectTree& tree = window.Projects();
  tree.expandAll();
  const auto found = tree.findItems(QStringLiteral("Court"), Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  test::ClickItem(tree, found.front());
  const std::vector<const NodeMesh*> nodes = test::SceneNodes(harness.scene);
  ASSERT_EQ(nodes.size(), 4u);

  QTest::mouseClick(preview, Qt::LeftButton, {}, test::PointOver(harness, nodes.back(), 0, -1));
  ASSERT_EQ(window.Ui().pickedNode, nodes.back());
  const int width = preview->width(), height = preview->height();
  EXPECT_TRUE(BoxInView(window.Ui().camera, NodeDisplayBox(*nodes.back()), width, height));
  // On screen: the picked node's outline, none of it at the preview's edge.
  const QImage frame = preview->grabFramebuffer();
  QRect outline;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const QRgb c = frame.pixel(x, y);
      if (std::abs(qRed(c) - 255) <= 3 && std::abs(qGreen(c) - 217) <= 3 && std::abs(qBlue(c) - 51) <= 3)
        outline |= QRect(x, y, 1, 1);
    }
  ASSERT_FALSE(outline.isEmpty()) << "no outline drawn";
  EXPECT_GT(outline.left(), 0);
  EXPECT_GT(outline.top(), 0);
  EXPECT_LT(outline.right(), frame.width() - 1);
  EXPECT_LT(outline.bottom(), frame.height() - 1);
  // And it is the node seen whole, not a sliver of it.
  EXPECT_GT(outline.width(), frame.width() / 8);

  const float distance = window.Ui().camera.distance;
  const QPointF at(width / 2.0, height / 2.0);
  QWheelEvent notch(at, preview->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(preview, &notch);
  EXPECT_FLOAT_EQ(window.Ui().camera.distance, distance * 0.9f);
  QWheelEvent back(at, preview->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(preview, &back);
  EXPECT_FLOAT_EQ(window.Ui().camera.distance, distance);
}

// Deleting a node and taking it back, again and again, on the OpenGL
// preview: the scene's parts and their GL objects go with the deleted node
// and are made anew from the records by each undo and redo, each released
// once (the sanitizers watch), and the preview draws the tile as before.
TEST(WholeSessionOnGl, DeletingANodeAndUndoingItDrawsTheTileAsBefore) {
  test::TempFolder folder{"glundo"};
  ASSERT_TRUE(folder);
  const std::filesystem::path world = folder / "world";
  std::unique_ptr<test::WindowHarness> opened;
  GlPreviewWidget* preview = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenOnSampleWorld(world, opened, preview));
  test::WindowHarness& harness = *opened;
  ASSERT_NO_FATAL_FAILURE(ShowActive(harness));
  MainWindow& window = harness.Window();
  test::KeepGlDriverLoaded();
  window.OpenProject((world / "sample.knw").string());
  ASSERT_EQ(preview->SetupFailure(), "");
  // A tile of several nodes.
  ProjectTree& tree = window.Projects();
  tree.expandAll();
  for (auto group : {ProjectTree::kFeatures, ProjectTree::kTerrain})
    for (int i = 0; i < tree.GroupItem(group)->childCount() && test::SceneNodes(harness.scene).size() < 2; ++i)
      test::ClickItem(tree, tree.GroupItem(group)->child(i));
  const std::size_t nodes = test::SceneNodes(harness.scene).size();
  ASSERT_GT(nodes, 1u);
  const std::vector<std::byte> before = EncodeProject(harness.project);
  const QImage whole = preview->grabFramebuffer();

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const NodeMesh* node = test::SceneNodes(harness.scene).back();
    QTest::mouseClick(preview, Qt::LeftButton, {}, test::PointOver(harness, node, 0, -1));
    ASSERT_EQ(window.Ui().pickedNode, node);
    QTest::keyClick(preview, Qt::Key_Delete);
    ASSERT_EQ(test::SceneNodes(harness.scene).size(), nodes - 1);
    const std::vector<std::byte> deleted = EncodeProject(harness.project);
    EXPECT_NE(preview->grabFramebuffer(), whole);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(test::SceneNodes(harness.scene).size(), nodes);
    EXPECT_EQ(EncodeProject(harness.project), before);
    EXPECT_EQ(preview->grabFramebuffer(), whole);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(EncodeProject(harness.project), deleted);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(preview->grabFramebuffer(), whole);
  }
  EXPECT_EQ(preview->SetupFailure(), "");
}

}  // namespace
}  // namespace kn
