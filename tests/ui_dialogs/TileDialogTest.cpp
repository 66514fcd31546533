#include "ui/dialogs/TileDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "dsres/NodeMesh.h"
#include "preview/Camera.h"
#include "project/Project.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

using test::Click;
using test::TypeInto;
using test::WhenModal;

namespace {

// A node whose header box runs from lo to hi (corner 1 carries the larger y).
SceneList BoxScene(Vec3 lo, Vec3 hi) {
  auto mesh = std::make_shared<NodeMesh>();
  TextureGroup group;
  group.vertexCount = 3;
  group.indexCount = 3;
  group.indices = {0, 1, 2};
  mesh->groups.push_back(group);
  mesh->groupCount = 1;
  mesh->bounds1 = {lo.x, hi.y, lo.z};
  mesh->bounds2 = {hi.x, lo.y, hi.z};
  mesh->orientation = kIdentity3;
  return BuildNodeParts(mesh, 0);
}

QList<int> Corners(const TileDialog& dialog) {
  QList<int> shown;
  for (int corner = 0; corner < TileDialog::kCorners; ++corner) shown << dialog.Corner(corner)->value();
  return shown;
}

void StepUp(QSpinBox* box) { QTest::keyClick(box, Qt::Key_Up); }
void StepDown(QSpinBox* box) { QTest::keyClick(box, Qt::Key_Down); }

}  // namespace

class TileDialogTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void StepsOverCellsAndCancelPutsEverythingBack();
  void OkKeepsTheStepsAndSaysWhatChanged();
  void OneCellTileTakesNameAndCornersOnOk();
  void IncompleteTileSaysWhatIsMissing_data();
  void IncompleteTileSaysWhatIsMissing();
  void StandsClearOfTheMiddleOfThePreview();

private:
  TileDialogContext Context(const SceneList* scene) {
    return {tile_, archives_.set, scene, shell_, highlight_, camera_, [this] { ++redraws_; }};
  }
  // 2 columns, 4 rows, origin (1, 1), as the box scene gives; heights 10 x the corner number.
  void TwoByFour() {
    tile_.columns = 2;
    tile_.rows = 4;
    tile_.originColumn = 1;
    tile_.originRow = 1;
    tile_.heights.clear();
    for (int i = 0; i < 15; ++i) tile_.heights.push_back(10 * i);
  }

  Tile tile_;
  test::EmptyArchives archives_;
  ScriptedShell shell_;
  std::array<int, 2> highlight_{};
  Camera camera_;
  int redraws_ = 0;
};

void TileDialogTest::init() {
  tile_ = Tile();
  tile_.name = "Tile #3";
  shell_ = ScriptedShell();
  highlight_ = {7, 7};
  camera_ = Camera();
  camera_.yaw = 1;
  camera_.pitch = 2;
  camera_.targetX = 3;
  redraws_ = 0;
}

void TileDialogTest::StepsOverCellsAndCancelPutsEverythingBack() {
  const SceneList scene = BoxScene({-18, -30, 0}, {12, 18, 0});
  TwoByFour();
  const std::vector<std::int32_t> heights = tile_.heights;
  const Camera before = camera_;

  bool driven = false;
  WhenModal([&](PropertyDialog* dialog) {
    auto* tileDialog = dynamic_cast<TileDialog*>(dialog);
    QVERIFY(tileDialog);
    QCOMPARE(dialog->windowTitle(), QString("Tile Properties"));
    QCOMPARE(tileDialog->NameEdit()->text(), QString("Tile #3"));
    QCOMPARE(Corners(*tileDialog), QList<int>({0, 10, 30, 40}));
    QCOMPARE(highlight_, (std::array<int, 2>{1, -1}));
    QCOMPARE(camera_.yaw, -3.1415927f);
    QCOMPARE(camera_.pitch, -3.1415927f);
    QCOMPARE(camera_.distance, 30.0f);
    QCOMPARE(camera_.targetX, -12.0f);
    QCOMPARE(camera_.targetY, -12.0f);
    QCOMPARE(redraws_, 1);

    // Corner (0, 1) is typed, stored by the step (the preview shows it) and
    // shown again as the next cell's first corner.
    TypeInto(tileDialog->Corner(1), "5");
    StepUp(tileDialog->ColumnBox());
    QCOMPARE(tileDialog->Column(), 1);
    QCOMPARE(tile_.heights[1], 5);
    QCOMPARE(Corners(*tileDialog), QList<int>({5, 20, 40, 50}));
    QCOMPARE(highlight_, (std::array<int, 2>{0, -1}));
    QCOMPARE(camera_.targetX, 0.0f);
    QCOMPARE(redraws_, 2);

    // The row box's up arrow moves towards row 0, where it already is.
    StepUp(tileDialog->RowBox());
    QCOMPARE(tileDialog->Row(), 0);
    StepDown(tileDialog->RowBox());
    StepDown(tileDialog->RowBox());
    QCOMPARE(tileDialog->Row(), 2);
    QCOMPARE(tileDialog->RowBox()->text(), QString("2 of 4"));
    QCOMPARE(Corners(*tileDialog), QList<int>({70, 80, 100, 110}));
    QCOMPARE(highlight_, (std::array<int, 2>{0, 1}));
    QCOMPARE(camera_.targetY, 12.0f);

    TypeInto(tileDialog->Corner(3), "9");
    StepDown(tileDialog->ColumnBox());
    QCOMPARE(tile_.heights[11], 9);
    TypeInto(tileDialog->NameEdit(), "Renamed");
    Click(dialog->CancelButton());
    driven = true;
  });
  QVERIFY(!RunTileDialog(nullptr, Context(&scene)));
  QVERIFY(driven);
  QCOMPARE(tile_.heights, heights);
  QCOMPARE(tile_.name, std::string("Tile #3"));
  QCOMPARE(camera_.yaw, before.yaw);
  QCOMPARE(camera_.pitch, before.pitch);
  QCOMPARE(camera_.distance, before.distance);
  QCOMPARE(camera_.targetX, before.targetX);
  QCOMPARE(camera_.targetY, before.targetY);
  QCOMPARE(highlight_, (std::array<int, 2>{0, 0}));
  QVERIFY(shell_.messages.empty());
}

void TileDialogTest::OkKeepsTheStepsAndSaysWhatChanged() {
  const SceneList scene = BoxScene({-18, -30, 0}, {12, 18, 0});
  TwoByFour();
  const std::vector<std::int32_t> heights = tile_.heights;
  WhenModal([&](PropertyDialog* dialog) {
    auto* tileDialog = dynamic_cast<TileDialog*>(dialog);
    QVERIFY(tileDialog);
    TypeInto(tileDialog->Corner(0), "7");
    StepDown(tileDialog->RowBox());
    TypeInto(tileDialog->Corner(3), "8");
    TypeInto(tileDialog->NameEdit(), "Hill");
    QTest::keyClick(tileDialog->NameEdit(), Qt::Key_Return);
  });
  const std::optional<TileDialogEdit> edit = RunTileDialog(nullptr, Context(&scene));
  QVERIFY(edit);
  std::vector<std::int32_t> expected = heights;
  expected[0] = 7;
  expected[7] = 8;  // corner (2, 1) of cell row 1
  QCOMPARE(tile_.heights, expected);
  QCOMPARE(tile_.name, std::string("Hill"));
  QCOMPARE(edit->before, (TileProperties{"Tile #3", heights}));
  QCOMPARE(edit->after, (TileProperties{"Hill", expected}));
  QCOMPARE(camera_.distance, 30.0f);  // the camera stays on the cell
}

void TileDialogTest::OneCellTileTakesNameAndCornersOnOk() {
  tile_.columns = 1;
  tile_.rows = 1;
  tile_.heights = {-3};  // shorter than its grid, as a damaged file may leave it
  const TileDialogContext context = Context(nullptr);
  TileDialog dialog(context);
  dialog.show();
  QCOMPARE(Corners(dialog), QList<int>({-3, 0, 0, 0}));

  for (QSpinBox* box : {dialog.RowBox(), dialog.ColumnBox()}) {
    StepUp(box);
    StepDown(box);
  }
  QCOMPARE(dialog.Row(), 0);
  QCOMPARE(dialog.Column(), 0);
  QCOMPARE(redraws_, 1);  // the opening only: no cell changed

  TypeInto(dialog.NameEdit(), "A name of twenty ch");
  QCOMPARE(dialog.NameEdit()->text(), QString("A name of twent"));
  QVERIFY(dialog.NameEdit()->toolTip().contains("15 characters"));
  TypeInto(dialog.Corner(1), "x7");
  TypeInto(dialog.Corner(2), "2147483648");  // the last digit would pass the largest height
  Click(dialog.OkButton());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(tile_.name, std::string("A name of twent"));
  QCOMPARE(tile_.heights, (std::vector<std::int32_t>{-3, 7, 214748364, 0}));
}

void TileDialogTest::IncompleteTileSaysWhatIsMissing_data() {
  QTest::addColumn<bool>("withNode");
  QTest::addColumn<QString>("says");
  QTest::newRow("no node") << false << "\"Tile #3\" has no node yet: attach a node before editing its heights.";
  QTest::newRow("too small") << true << "cover no whole 12 x 12 cell yet";
}

void TileDialogTest::IncompleteTileSaysWhatIsMissing() {
  QFETCH(bool, withNode);
  QFETCH(QString, says);
  tile_.columns = 3;
  tile_.rows = 2;
  const SceneList nothing;
  const SceneList small = BoxScene({0, 0, 0}, {4, 4, 0});
  bool sawDialog = false;
  WhenModal([&](PropertyDialog* dialog) { sawDialog = dialog != nullptr; });
  QVERIFY(!RunTileDialog(nullptr, Context(withNode ? &small : &nothing)));
  QTest::qWait(0);
  QVERIFY(!sawDialog);
  QCOMPARE(tile_.rows, 0);
  QCOMPARE(shell_.messages.size(), std::size_t(1));
  QVERIFY2(QString::fromStdString(shell_.messages[0].text).contains(says), shell_.messages[0].text.c_str());
  QCOMPARE(shell_.messages[0].caption, std::string("Incomplete Tile"));
  QVERIFY(shell_.messages[0].icon == MessageIcon::Error);
  QCOMPARE(highlight_, (std::array<int, 2>{0, 0}));
  QCOMPARE(redraws_, 1);
  QCOMPARE(camera_.yaw, 1.0f);  // the camera was not aimed

  // A name with a Latin-1 letter is shown as that letter.
  tile_.name = "M\xE9" "adow";
  tile_.columns = 0;
  shell_.messages.clear();
  QVERIFY(!RunTileDialog(nullptr, Context(withNode ? &small : &nothing)));
  QCOMPARE(shell_.messages.size(), std::size_t(1));
  QVERIFY2(QString::fromStdString(shell_.messages[0].text).contains(QString::fromUtf8("\"M\u00e9adow\"")),
           shell_.messages[0].text.c_str());
}

// The camera puts the cell being edited in the middle of the preview: the
// dialog stands over the window's left column instead, clear of it.
void TileDialogTest::StandsClearOfTheMiddleOfThePreview() {
  const SceneList scene = BoxScene({-18, -30, 0}, {12, 18, 0});
  TwoByFour();
  QWidget window;
  window.setGeometry(100, 100, 1100, 750);
  auto* trees = new QWidget(&window);
  trees->setGeometry(0, 60, 280, 690);
  auto* preview = new QWidget(&window);
  preview->setObjectName(QStringLiteral("preview"));
  preview->setGeometry(284, 60, 816, 690);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  bool driven = false;
  WhenModal([&](PropertyDialog* dialog) {
    QVERIFY(dialog);
    const QRect middle(preview->mapToGlobal(preview->rect().center()) - QPoint(150, 150), QSize(300, 300));
    QVERIFY2(!dialog->frameGeometry().intersects(middle), "the dialog covers the cell");
    QVERIFY(dialog->frameGeometry().left() < preview->mapToGlobal(QPoint(0, 0)).x());
    driven = true;
  });
  QVERIFY(!RunTileDialog(&window, Context(&scene)));
  QVERIFY(driven);
}

}  // namespace kn

QTEST_MAIN(kn::TileDialogTest)
#include "TileDialogTest.moc"
