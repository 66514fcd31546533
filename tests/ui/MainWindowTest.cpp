// The main window as it opens: title, size, menu, children, layout, the
// view mode's controls, the material list, the first tile, the transform mode.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <map>
#include <string>

#include "preview/Controls.h"
#include "support/TempFolder.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"
#include "ui/Trees.h"
#include "ui/WindowLayout.h"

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
  QWidget* Control(int id) { return Window().Control(id); }
  // Visible once the window is shown.
  bool Shown(int id) { return Control(id)->isVisibleTo(&Window()); }

  test::TempFolder folder{"uiwin"};
  std::unique_ptr<WindowHarness> harness;
};

// The menu as text lines: "File/&New 40001", "File/-" for a separator.
std::vector<std::string> MenuLines(QMenu* menu, const std::string& path) {
  std::vector<std::string> lines;
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) {
      lines.push_back(path + "-");
    } else if (action->menu()) {
      lines.push_back(path + action->text().toStdString());
      auto sub = MenuLines(action->menu(), path + action->text().toStdString() + "/");
      lines.insert(lines.end(), sub.begin(), sub.end());
    } else {
      lines.push_back(path + action->text().toStdString() + " " + std::to_string(action->data().toInt()));
    }
  }
  return lines;
}

TEST_F(MainWindowTest, TitleSizeAndMenu) {
  EXPECT_EQ(Window().windowTitle().toStdString(), "Untitled[*] \u2014 Kestrel NWN");
  EXPECT_EQ(Window().size(), QSize(650, 500));
  std::vector<std::string> lines;
  for (QAction* top : Window().menuBar()->actions()) {
    auto sub = MenuLines(top->menu(), top->text().toStdString() + "/");
    lines.insert(lines.end(), sub.begin(), sub.end());
  }
  const std::vector<std::string> expected{
      "&File/&New 40001",         "&File/&Open 40002",      "&File/&Save 40003",
      "&File/Save &As... 40016",  "&File/C&reate HAK 40005",  "&File/Ex&port",
      "&File/Ex&port/&Model (MDL) 40006",
      "&File/-",                  "&File/E&xit 40004",      "&Edit/&Undo 40017",
      "&Edit/&Redo 40018",        "&View/&Tile 40007",
      "&View/&Walkmesh 40008",    "&View/-",                "&View/Frame &All 40019",
      "&View/Frame &Selected 40020", "&View/Reset &Camera 40009", "&Tools/Tileset &Properties 40010",
      "&Help/&Controls 40021"};
  EXPECT_EQ(lines, expected);
  // The preview's framing has the keys of 3D viewports.
  std::map<int, std::string> shortcuts;
  for (QAction* action : Window().findChildren<QAction*>())
    if (!action->shortcut().isEmpty()) shortcuts[action->data().toInt()] = action->shortcut().toString().toStdString();
  EXPECT_EQ(shortcuts[CommandId::kFrameAll], "Home");
  EXPECT_EQ(shortcuts[CommandId::kFrameSelected], "F");
}

TEST_F(MainWindowTest, ChildrenInCreationOrderWithTheirTextsAndVisibility) {
  harness->Show();
  struct Row {
    int id;
    const char* text;
    bool visible;
  };
  const Row rows[] = {{106, "", true},         {108, "", true},       {107, "", true},
                      {1012, "", false},       {1013, "", false},     {1014, "Face:", false},
                      {1015, "Surface:", false}, {1016, "Door of picked node", true},
                      {1017, "Texture set", true}, {109, "", true},  {110, "", true},
                      {111, "Attach", true},   {112, "Cancel", true}, {113, "Add", false},
                      {1010, "Scale", false},  {1011, "AutoCenter", false}};
  std::vector<int> order;
  for (QObject* child : Window().centralWidget()->children())
    if (child->property("controlId").isValid()) order.push_back(child->property("controlId").toInt());
  EXPECT_EQ(order, std::vector<int>(kCreationOrder.begin(), kCreationOrder.end()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    QWidget* control = Control(row.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parent(), Window().centralWidget());
    EXPECT_EQ(Shown(row.id), row.visible);
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      EXPECT_EQ(button->text().toStdString(), row.text);
    }
  }
  EXPECT_TRUE(static_cast<QAbstractButton*>(Control(ControlId::kFace))->isChecked());
  EXPECT_FALSE(static_cast<QAbstractButton*>(Control(ControlId::kSurface))->isChecked());
}

TEST_F(MainWindowTest, MaterialListHoldsTheEighteenMaterialsWithDirtSelected) {
  auto* list = static_cast<QComboBox*>(Control(ControlId::kMaterials));
  ASSERT_EQ(list->count(), 18);
  EXPECT_EQ(list->itemText(0).toStdString(), "0- None");
  EXPECT_EQ(list->itemText(16).toStdString(), "16- Bottomless Pit");
  EXPECT_EQ(list->itemText(17).toStdString(), "17- Deep Water");
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(Window().Ui().currentMaterial, 1);
  EXPECT_FALSE(Window().Ui().paintWholeGroup);
  // The list is the walkmesh view's legend: each filled material's colour
  // as a swatch; 0 is not filled and has none.
  EXPECT_TRUE(list->itemIcon(0).isNull());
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

// Each row: client width and height, then the expected rectangle of every
// child (id, x, y, width, height).
struct LayoutCase {
  int width, height;
  std::vector<ControlRect> expected;
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, FollowsTheClientArea) {
  const LayoutCase& c = GetParam();
  const auto rects = LayoutControls(c.width, c.height);
  for (const ControlRect& want : c.expected) {
    auto found = std::find_if(rects.begin(), rects.end(), [&](const ControlRect& r) { return r.id == want.id; });
    ASSERT_NE(found, rects.end());
    EXPECT_EQ(*found, want) << "control " << want.id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LayoutTable,
    ::testing::Values(
        LayoutCase{634, 440,
                   {{106, 200, 0, 434, 440}, {108, 0, 150, 200, 212}, {107, 0, 0, 200, 150},
                    {1016, 0, 362, 100, 28}, {1017, 100, 362, 100, 28},
                    {1012, 0, 390, 200, 25}, {1013, 0, 415, 200, 25}, {1014, 0, 415, 100, 25},
                    {1015, 100, 415, 100, 25}, {109, 0, 390, 100, 25}, {110, 100, 390, 100, 25},
                    {111, 0, 415, 100, 25}, {112, 100, 415, 100, 25}, {113, 0, 390, 100, 25},
                    {1010, 100, 390, 100, 25}, {1011, 100, 415, 100, 25}}},
        // Narrower than 200: the left column takes all, the preview nothing.
        LayoutCase{151, 300, {{106, 151, 0, 0, 300}, {108, 0, 150, 151, 72}, {107, 0, 0, 151, 150},
                              {1014, 0, 275, 75, 25}, {1015, 75, 275, 75, 25}, {110, 75, 250, 75, 25}}},
        LayoutCase{200, 300, {{106, 200, 0, 0, 300}, {108, 0, 150, 200, 72}}},
        // Lower than 228: no room for the resource tree, which is then zero high.
        LayoutCase{400, 120, {{106, 200, 0, 200, 120}, {108, 0, 150, 200, 0}, {107, 0, 0, 200, 150},
                              {111, 0, 95, 100, 25}, {109, 0, 70, 100, 25}}},
        LayoutCase{400, 200, {{108, 0, 150, 200, 0}}}, LayoutCase{400, 228, {{108, 0, 150, 200, 0}}},
        LayoutCase{400, 229, {{108, 0, 150, 200, 1}}}),
    [](const auto& row) { return std::to_string(row.param.width) + "x" + std::to_string(row.param.height); });

TEST_F(MainWindowTest, ResizingLaysTheChildrenOutFromTheClientArea) {
  harness->Show();
  for (QSize size : {QSize(700, 560), QSize(180, 160)}) {
    Window().resize(size);
    QApplication::processEvents();
    const QSize client = Window().centralWidget()->size();
    for (const ControlRect& r : LayoutControls(client.width(), client.height()))
      EXPECT_EQ(Control(r.id)->geometry(), QRect(r.x, r.y, r.width, r.height)) << "control " << r.id;
  }
}

TEST_F(MainWindowTest, EachViewModeShowsItsFourControls) {
  harness->Show();
  const int all[] = {1012, 1013, 1014, 1015, 109, 110, 111, 112, 113, 1010, 1011};
  for (ViewMode mode : {ViewMode::WalkmeshView, ViewMode::PlaceableView, ViewMode::TileView}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Window().ShowModeControls(mode);
    for (int id : all) EXPECT_EQ(Shown(id), ShownInMode(id, mode)) << "control " << id;
  }
  EXPECT_FALSE(ShownInMode(0, ViewMode::PlaceableView));
  // The View menu switches between tile and walkmesh view and their controls.
  Window().Command(CommandId::kViewWalkmesh);
  EXPECT_EQ(Window().Ui().viewMode, ViewMode::WalkmeshView);
  EXPECT_TRUE(Shown(ControlId::kMaterials));
  EXPECT_FALSE(Shown(ControlId::kAttach));
  Window().Command(CommandId::kViewWalkmesh);  // only from the tile view
  EXPECT_EQ(Window().Ui().viewMode, ViewMode::WalkmeshView);
  Window().Command(CommandId::kViewTile);
  EXPECT_EQ(Window().Ui().viewMode, ViewMode::TileView);
  EXPECT_TRUE(Shown(ControlId::kAttach));
}

TEST_F(MainWindowTest, TransformModeEndsOnResizeMenuAndTreeClickButNotOnItsOwnClick) {
  harness->Show();
  auto* scale = static_cast<QPushButton*>(Control(ControlId::kScale));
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
  Window().Command(CommandId::kResetCamera);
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
  test::TriggerMenu(Window(), CommandId::kControlsHelp);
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
  test::TriggerMenu(Window(), CommandId::kControlsHelp);  // the same page again
  EXPECT_EQ(Window().findChildren<QDialog*>("controlsHelp").size(), 1);
  EXPECT_TRUE(page->isVisible());
}

TEST_F(MainWindowTest, ExitClosesTheWindowOnceTheCommandIsOver) {
  harness->Show();
  Window().Command(CommandId::kExit);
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
  Window().Command(CommandId::kExit);
  Window().Command(CommandId::kNew);
  EXPECT_TRUE(harness->project.tiles.empty());
}

}  // namespace
}  // namespace kn
