// The main window as it opens: title, size, menu, children, layout, the
// view mode's controls, the material list, the first tile, the transform mode.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QTest>

#include <map>
#include <string>

#include "preview/Controls.h"
#include "support/TempFolder.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"
#include "ui/Trees.h"

namespace kn {
namespace {

using test::WindowHarness;

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteTestArchives(folder);
    harness = std::make_unique<WindowHarness>(folder.Path());
  }
  MainWindow& Window() { return harness->Window(); }
  QWidget* Control(const char* name) { return test::Control(Window(), name); }
  // Visible once the window is shown.
  bool Shown(const char* name) { return Control(name)->isVisibleTo(&Window()); }

  test::TempFolder folder{"uiwin"};
  std::unique_ptr<WindowHarness> harness;
};

// The menu as text lines: "File/&New", "File/-" for a separator.
std::vector<std::string> MenuLines(QMenu* menu, const std::string& path) {
  std::vector<std::string> lines;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      lines.push_back(path + "-");
    } else {
      lines.push_back(path + action->text().toStdString());
      if (action->menu()) {
        auto sub = MenuLines(action->menu(), path + action->text().toStdString() + "/");
        lines.insert(lines.end(), sub.begin(), sub.end());
      }
    }
  }
  return lines;
}

TEST_F(MainWindowTest, TitleSizeAndMenu) {
  EXPECT_EQ(Window().windowTitle().toStdString(), "Untitled[*] \u2014 Kestrel NWN");
  EXPECT_EQ(Window().size(), QSize(1100, 750).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
  const std::vector<std::string> expected{
      "&File/&New",          "&File/&Open",          "&File/Open Rec&ent",        "&File/Open Rec&ent/No recent files",
      "&File/Open Rec&ent/-", "&File/Open Rec&ent/&Remove Missing Files", "&File/Open Rec&ent/&Clear List",
      "&File/&Save",         "&File/Save &As...",    "&File/C&reate HAK",         "&File/Ex&port",
      "&File/Ex&port/&Model (MDL)", "&File/-",       "&File/E&xit",               "&Edit/&Undo",
      "&Edit/&Redo",         "&Edit/-",              "&Edit/&Delete Node",        "&View/&Tile",          "&View/&Walkmesh",           "&View/-",
      "&View/Frame &All",    "&View/Frame &Selected", "&View/Reset &Camera",      "&Tools/Tileset &Properties",
      "&Help/&Controls",     "&Help/&About Kestrel NWN"};
  emit Window().RecentMenu()->aboutToShow();
  std::vector<std::string> lines;
  for (QAction* top : Window().menuBar()->actions()) {
    auto sub = MenuLines(top->menu(), top->text().toStdString() + "/");
    lines.insert(lines.end(), sub.begin(), sub.end());
  }
  EXPECT_EQ(lines, expected);
  // The keys every editor has (the platform's own may come first), the
  // viewports' keys for the framing and F1 for the help.
  const std::pair<const char*, QKeySequence> keys[] = {
      {"actionNew", QKeySequence(Qt::CTRL | Qt::Key_N)},
      {"actionOpen", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"actionSave", QKeySequence(Qt::CTRL | Qt::Key_S)},
      {"actionSaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"actionExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {"actionUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {"actionRedo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {"actionRedo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
      {"actionDelete", QKeySequence(Qt::Key_Delete)},
      {"actionControls", QKeySequence(Qt::Key_F1)},
  };
  for (const auto& [name, key] : keys) {
    QAction* action = test::MenuAction(Window(), name);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->shortcuts().contains(key)) << name << " " << key.toString().toStdString();
  }
  EXPECT_EQ(test::MenuAction(Window(), "actionFrameAll")->shortcut().toString().toStdString(), "Home");
  EXPECT_EQ(test::MenuAction(Window(), "actionFrameSelected")->shortcut().toString().toStdString(), "F");
}

// A key pressed in the window runs its menu command.
TEST_F(MainWindowTest, EveryShortcutReachesItsCommand) {
  harness->Show();
  QApplication::setActiveWindow(&Window());
  const std::pair<QKeyCombination, const char*> keys[] = {
      {Qt::CTRL | Qt::Key_N, "actionNew"},          {Qt::CTRL | Qt::Key_O, "actionOpen"},
      {Qt::CTRL | Qt::Key_S, "actionSave"},         {Qt::CTRL | Qt::SHIFT | Qt::Key_S, "actionSaveAs"},
      {QKeyCombination(Qt::Key_Home), "actionFrameAll"}, {QKeyCombination(Qt::Key_F), "actionFrameSelected"},
      {Qt::CTRL | Qt::Key_Q, "actionExit"},         {QKeyCombination(Qt::Key_F1), "actionControls"},
  };
  for (const auto& [key, name] : keys) {
    SCOPED_TRACE(name);
    QAction* action = test::MenuAction(Window(), name);
    ASSERT_NE(action, nullptr);
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keyClick(&Window(), key.key(), key.keyboardModifiers());
    EXPECT_EQ(triggered.count(), 1);
  }
  // The file choosers were offered and cancelled; Help > Controls is open.
  EXPECT_EQ(harness->shell.choices.size(), 3u);
  EXPECT_TRUE(Window().findChild<QDialog*>("controlsHelp")->isVisible());
}

TEST_F(MainWindowTest, ChildrenWithTheirTextsAndVisibility) {
  harness->Show();
  struct Row {
    const char* name;
    const char* text;
    bool visible;
  };
  const Row rows[] = {{"preview", "", true},
                      {"resourceTree", "", true},
                      {"projectTree", "", true},
                      {"materials", "", false},
                      {"paintGroup", "", false},
                      {"face", "Face:", false},
                      {"surface", "Surface:", false},
                      {"pickedDoorsCaption", "Door of picked node", true},
                      {"secondListCaption", "Texture set", true},
                      {"pickedDoors", "", true},
                      {"secondList", "", true},
                      {"attach", "Attach", true},
                      {"cancel", "Cancel", true},
                      {"add", "Add", false},
                      {"scale", "Scale", false},
                      {"autoCenter", "AutoCenter", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* control = Control(row.name);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(Window().centralWidget()->isAncestorOf(control));
    // Every control says what it is for.
    if (std::string_view(row.name) != "paintGroup" && std::string_view(row.name) != "preview") {
      EXPECT_FALSE(control->toolTip().isEmpty());
    }
    EXPECT_EQ(Shown(row.name), row.visible);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      EXPECT_EQ(button->text().toStdString(), row.text);
    }
  }
  EXPECT_TRUE(static_cast<QAbstractButton*>(Control("face"))->isChecked());
  EXPECT_FALSE(static_cast<QAbstractButton*>(Control("surface"))->isChecked());
}

TEST_F(MainWindowTest, MaterialListHoldsTheEighteenMaterialsWithDirtSelected) {
  auto* list = static_cast<QComboBox*>(Control("materials"));
  ASSERT_EQ(list->count(), 18);
  EXPECT_EQ(list->itemText(0).toStdString(), "0- None");
  EXPECT_EQ(list->itemText(16).toStdString(), "16- Bottomless Pit");
  EXPECT_EQ(list->itemText(17).toStdString(), "17- Deep Water");
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(Window().Ui().currentMaterial, 1);
  EXPECT_FALSE(Window().Ui().paintWholeGroup);
  // The list is the walkmesh view's legend: each filled material's colour
  // as a swatch; 0 is not filled and has an empty one, so that its name
  // stands in line with the others.
  const QImage none = list->itemIcon(0).pixmap(12, 12).toImage();
  ASSERT_FALSE(none.isNull());
  EXPECT_EQ(none.size(), list->itemIcon(1).pixmap(12, 12).toImage().size());
  EXPECT_EQ(none.pixelColor(6, 6).alpha(), 0);
  for (int material : {1, 2, 3, 4, 5, 6, 7, 17}) {
    SCOPED_TRACE(material);
    const QImage swatch = list->itemIcon(material).pixmap(12, 12).toImage();
    ASSERT_FALSE(swatch.isNull());
    const Colour c = WalkmeshColour(material);
    EXPECT_EQ(swatch.pixelColor(6, 6).rgb(), QColor::fromRgbF(c.r, c.g, c.b).rgb());
  }
}

TEST_F(MainWindowTest, StartsWithThreeGroupsAndTheFirstTileSelected) {
  ProjectTree& tree = Window().Projects();
  ASSERT_EQ(tree.topLevelItemCount(), 3);
  EXPECT_EQ(tree.topLevelItem(0)->text(0).toStdString(), "Features");
  EXPECT_EQ(tree.topLevelItem(1)->text(0).toStdString(), "Terrain");
  EXPECT_EQ(tree.topLevelItem(2)->text(0).toStdString(), "Placeables");
  ASSERT_EQ(tree.topLevelItem(1)->childCount(), 1);
  QTreeWidgetItem* first = tree.topLevelItem(1)->child(0);
  EXPECT_EQ(first->text(0).toStdString(), "Tile #0");
  EXPECT_EQ(tree.SelectedItem(), first);
  EXPECT_TRUE(tree.topLevelItem(1)->isExpanded());
  ASSERT_EQ(harness->project.tiles.size(), 1u);
  EXPECT_EQ(harness->project.currentTile, harness->project.tiles[0].get());
  EXPECT_TRUE(harness->scene.empty());
  EXPECT_EQ(Window().Ui().viewMode, ViewMode::TileView);
  EXPECT_TRUE(harness->shell.messages.empty());
}

TEST_F(MainWindowTest, TheSplittersResizeTheTreesAndThePreview) {
  harness->Show();
  Window().resize(1000, 700);
  QApplication::processEvents();
  QWidget* preview = Control("preview");
  QWidget* projects = Control("projectTree");
  QWidget* resources = Control("resourceTree");
  const int treeWidth = projects->width();
  const int previewWidth = preview->width();
  ASSERT_GT(previewWidth, treeWidth);

  // Dragging the handle between the left column and the preview by 120 pixels.
  QSplitterHandle* handle = Window().MainSplitter()->handle(1);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(120, 0)), handle->mapToGlobal(QPointF(grip + QPoint(120, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(120, 0));
  QApplication::processEvents();
  EXPECT_EQ(projects->width(), treeWidth + 120);
  EXPECT_EQ(preview->width(), previewWidth - 120);

  // The handle between the two trees.
  const int projectHeight = projects->height();
  const int resourceHeight = resources->height();
  QList<int> sizes = Window().TreeSplitter()->sizes();
  Window().TreeSplitter()->setSizes({sizes[0] + 50, sizes[1] - 50});
  EXPECT_EQ(projects->height(), projectHeight + 50);
  EXPECT_EQ(resources->height(), resourceHeight - 50);

  // A larger window gives the preview the room; the left column keeps its width.
  Window().resize(1200, 700);
  QApplication::processEvents();
  EXPECT_EQ(projects->width(), treeWidth + 120);
  EXPECT_EQ(preview->width(), previewWidth - 120 + 200);
}

TEST(MainWindowState, SizeAndSplittersComeBackAtTheNextStart) {
  test::TempFolder folder("uistate");
  ASSERT_TRUE(folder);
  test::WriteTestArchives(folder);
  const std::filesystem::path state = folder / "window.ini";
  QList<int> split;
  {
    WindowHarness first(folder.Path(), true, {}, state);
    // The first start: about 1100 x 750 (as much as the screen has), centred.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(first.Window().size(), QSize(1100, 750).boundedTo(screen.size()));
    EXPECT_LE(std::abs(first.Window().geometry().center().x() - screen.center().x()), 1);
    first.Show();
    first.Window().resize(700, 520);
    first.Window().MainSplitter()->setSizes({300, 400});
    QApplication::processEvents();
    split = first.Window().MainSplitter()->sizes();
    first.Window().close();
  }
  ASSERT_TRUE(std::filesystem::exists(state));
  WindowHarness second(folder.Path(), true, {}, state);
  second.Show();
  EXPECT_EQ(second.Window().size(), QSize(700, 520));
  EXPECT_EQ(second.Window().MainSplitter()->sizes(), split);
}

TEST_F(MainWindowTest, TheToolbarHoldsTheCommonCommandsAndTheStatusBarTheLastResult) {
  harness->Show();
  auto* bar = Window().findChild<QToolBar*>("mainToolBar");
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> commands;
  for (QAction* action : bar->actions())
    if (!action->isSeparator()) commands.push_back(action->objectName().toStdString());
  EXPECT_EQ(commands, (std::vector<std::string>{"actionOpen", "actionSave", "actionUndo", "actionRedo", "actionViewTile",
                                                "actionViewWalkmesh", "actionFrameAll", "actionCreateHak"}));
  for (QAction* action : bar->actions())
    if (!action->isSeparator()) {
      EXPECT_FALSE(action->toolTip().isEmpty());
    }

  const std::filesystem::path saved = folder / "tiles.knw";
  harness->shell.files.push_back(saved.string());
  QTest::keyClick(&Window(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(std::filesystem::exists(saved));
  const auto* result = Window().statusBar()->findChild<QLabel*>(QStringLiteral("result"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->text().toStdString(), "Saved tiles.knw");
  // A menu entry's tip covers the line while the mouse is on it, and gives it back.
  QStatusTipEvent tip(QStringLiteral("Open a project"));
  QCoreApplication::sendEvent(&Window(), &tip);
  EXPECT_EQ(Window().statusBar()->currentMessage().toStdString(), "Open a project");
  QStatusTipEvent gone{QString()};
  QCoreApplication::sendEvent(&Window(), &gone);
  EXPECT_EQ(result->text().toStdString(), "Saved tiles.knw");
  EXPECT_FALSE(result->isHidden());
}

// The recent files: what was saved or opened, the latest first; a file gone
// since is greyed and can be removed; the list comes back at the next start.
TEST(MainWindowState, RecentFilesLatestFirstMissingGreyedAndRemembered) {
  test::TempFolder folder("uirecent");
  ASSERT_TRUE(folder);
  test::WriteTestArchives(folder);
  const std::filesystem::path state = folder / "window.ini";
  const std::string a = (folder / "a.knw").string(), b = (folder / "b.knw").string();
  const auto texts = [](QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* action : menu->actions())
      out.push_back(action->isSeparator() ? "-" : action->text().toStdString() + (action->isEnabled() ? "" : " [off]"));
    return out;
  };
  {
    WindowHarness window(folder.Path(), true, {}, state);
    window.Show();
    window.shell.files = {a, b};
    test::TriggerMenu(window.Window(), "actionSave");    // the first save asks: a
    test::TriggerMenu(window.Window(), "actionSaveAs");  // b
    EXPECT_EQ(window.Window().RecentFiles(), (QStringList{QString::fromStdString(b), QString::fromStdString(a)}));
    window.Window().close();
  }
  std::filesystem::remove(a);
  WindowHarness window(folder.Path(), true, {}, state);
  window.Show();
  QMenu* recent = window.Window().RecentMenu();
  ASSERT_NE(recent, nullptr);
  emit recent->aboutToShow();
  EXPECT_EQ(texts(recent), (std::vector<std::string>{"&1 b.knw", "&2 a.knw (missing) [off]", "-", "&Remove Missing Files",
                                                     "&Clear List"}));
  recent->actions()[3]->trigger();  // Remove Missing Files
  emit recent->aboutToShow();
  EXPECT_EQ(texts(recent), (std::vector<std::string>{"&1 b.knw", "-", "&Remove Missing Files [off]", "&Clear List"}));
  // Choosing one opens it.
  recent->actions()[0]->trigger();
  EXPECT_EQ(window.Window().windowTitle().toStdString(), "b.knw[*] \u2014 Kestrel NWN");
}

TEST_F(MainWindowTest, EachViewModeShowsItsFourControls) {
  harness->Show();
  // The foot's cells show one mode's controls at a time.
  const std::pair<ViewMode, std::vector<const char*>> modes[] = {
      {ViewMode::WalkmeshView, {"materials", "paintGroup", "face", "surface"}},
      {ViewMode::PlaceableView, {"add", "scale", "autoCenter"}},
      {ViewMode::TileView, {"pickedDoors", "secondList", "attach", "cancel"}},
  };
  for (const auto& [mode, shown] : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    Window().ShowModeControls(mode);
    for (const auto& [other, controls] : modes)
      for (const char* name : controls) EXPECT_EQ(Shown(name), other == mode) << name;
  }
  // The View menu switches between tile and walkmesh view and their controls,
  // and its entries (the toolbar's buttons) show which one is on.
  auto* viewTile = Window().findChild<QAction*>(QStringLiteral("actionViewTile"));
  auto* viewWalkmesh = Window().findChild<QAction*>(QStringLiteral("actionViewWalkmesh"));
  ASSERT_TRUE(viewTile && viewWalkmesh);
  const auto checks = [&] { return std::pair{viewTile->isChecked(), viewWalkmesh->isChecked()}; };
  test::TriggerMenu(Window(), "actionViewWalkmesh");
  EXPECT_EQ(Window().Ui().viewMode, ViewMode::WalkmeshView);
  EXPECT_TRUE(Shown("materials"));
  EXPECT_FALSE(Shown("attach"));
  EXPECT_EQ(checks(), std::pair(false, true));
  // The status bar says what a click does: with Surface on, the whole group is painted.
  const auto hint = [&] {
    return Window().statusBar()->findChild<QLabel*>(QStringLiteral("modeHint"))->text().toStdString();
  };
  EXPECT_EQ(hint(), "Walkmesh view: click a face to paint it with the chosen material");
  QTest::mouseClick(static_cast<QAbstractButton*>(Control("surface")), Qt::LeftButton);
  EXPECT_TRUE(Window().Ui().paintWholeGroup);
  EXPECT_EQ(hint(), "Walkmesh view: click a face to paint its whole texture group with the chosen material");
  QTest::mouseClick(static_cast<QAbstractButton*>(Control("face")), Qt::LeftButton);
  EXPECT_EQ(hint(), "Walkmesh view: click a face to paint it with the chosen material");
  test::TriggerMenu(Window(), "actionViewWalkmesh");  // only from the tile view
  EXPECT_EQ(Window().Ui().viewMode, ViewMode::WalkmeshView);
  EXPECT_EQ(checks(), std::pair(false, true));
  test::TriggerMenu(Window(), "actionViewTile");
  EXPECT_EQ(Window().Ui().viewMode, ViewMode::TileView);
  EXPECT_TRUE(Shown("attach"));
  EXPECT_EQ(checks(), std::pair(true, false));
  test::TriggerMenu(Window(), "actionViewTile");
  EXPECT_EQ(checks(), std::pair(true, false));
}

TEST_F(MainWindowTest, TransformModeEndsOnResizeMenuAndTreeClickButNotOnItsOwnClick) {
  harness->Show();
  auto* scale = static_cast<QPushButton*>(Control("scale"));
  const auto turnOn = [&] {
    Window().ShowModeControls(ViewMode::PlaceableView);
    QTest::mouseClick(scale, Qt::LeftButton);
    ASSERT_TRUE(Window().Ui().transformMode);
    ASSERT_EQ(scale->text().toStdString(), "Done");
  };
  const auto expectEnded = [&](const char* what) {
    EXPECT_FALSE(Window().Ui().transformMode) << what;
    EXPECT_EQ(scale->text().toStdString(), "Scale") << what;
  };

  turnOn();
  Window().resize(Window().width() + 30, Window().height());
  QApplication::processEvents();
  expectEnded("resize");

  turnOn();
  test::TriggerMenu(Window(), "actionResetCamera");
  expectEnded("menu command");

  turnOn();
  ProjectTree& tree = Window().Projects();
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(tree.topLevelItem(0)).center());
  expectEnded("click on a group in the project tree");

  turnOn();
  ResourceTree& resources = Window().Resources();
  QTest::mouseClick(resources.viewport(), Qt::RightButton, {}, resources.visualItemRect(resources.topLevelItem(0)).center());
  expectEnded("right click in the resource tree");

  turnOn();
  QTest::mouseClick(scale, Qt::LeftButton);
  expectEnded("second click on Done");
}

TEST_F(MainWindowTest, HelpControlsShowsEveryControlOnAPageBesideTheWindow) {
  harness->Show();
  test::TriggerMenu(Window(), "actionControls");
  auto* page = Window().findChild<QDialog*>("controlsHelp");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  EXPECT_FALSE(page->isModal());
  const std::string text = page->findChild<QLabel*>("controlsText")->text().toStdString();
  for (const ControlHelp& control : PreviewControls())
    EXPECT_NE(text.find(QString::fromUtf8(control.input.data(), static_cast<qsizetype>(control.input.size()))
                            .toHtmlEscaped()
                            .toStdString()),
              std::string::npos)
        << control.input;
  page->close();
  test::TriggerMenu(Window(), "actionControls");  // the same page again
  EXPECT_EQ(Window().findChildren<QDialog*>("controlsHelp").size(), 1);
  EXPECT_TRUE(page->isVisible());
}

TEST_F(MainWindowTest, ExitClosesTheWindowOnceTheCommandIsOver) {
  harness->Show();
  test::TriggerMenu(Window(), "actionExit");
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(harness->shutdowns, 0);
  QApplication::processEvents();
  EXPECT_FALSE(Window().isVisible());
  EXPECT_EQ(harness->shutdowns, 1);
}

TEST_F(MainWindowTest, ClosingShutsDownOnceAndReleasesThePreview) {
  harness->Show();
  EXPECT_TRUE(Window().close());
  EXPECT_EQ(harness->shutdowns, 1);
  EXPECT_TRUE(harness->preview.destroyed);
  EXPECT_EQ(Window().Projects().topLevelItemCount(), 0);
  // Nothing is routed after the close.
  test::TriggerMenu(Window(), "actionExit");
  test::TriggerMenu(Window(), "actionNew");
  EXPECT_TRUE(harness->project.tiles.empty());
}

}  // namespace
}  // namespace kn
