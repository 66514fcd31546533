#include "ui/dialogs/TileDialog.h"

#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "dsres/NodeMesh.h"
#include "preview/Camera.h"
#include "project/Project.h"
#include "ui/dialogs/Controls.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

using test::Click;
using test::LabelWithText;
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

QStringList Corners(const PropertyDialog& dialog) {
  QStringList shown;
  for (int id : kCornerEditIds) shown << dialog.Edit(id)->text();
  return shown;
}

}  // namespace

class TileDialogTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void StepsOverCellsAndCancelKeepsWhatWasStored();
  void OneCellTileTakesNameAndCornersOnOk();
  void IncompleteTileGetsErrorAndNoDialog();
  void UpperCornerPairIsLabelledTop();

private:
  TileDialogContext Context(const SceneList* scene) {
    return {tile_, archives_.set, scene, shell_, highlight_, camera_, [this] { ++redraws_; }};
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
  redraws_ = 0;
}

void TileDialogTest::StepsOverCellsAndCancelKeepsWhatWasStored() {
  // The box gives 2 columns, 4 rows and the origin (1, 1), as the tile
  // already has, so its heights (10 x the corner number) stay.
  const SceneList scene = BoxScene({-18, -30, 0}, {12, 18, 0});
  tile_.columns = 2;
  tile_.rows = 4;
  tile_.originColumn = 1;
  tile_.originRow = 1;
  for (int i = 0; i < 15; ++i) tile_.heights.push_back(10 * i);

  bool driven = false;
  WhenModal([&](PropertyDialog* dialog) {
    auto* tileDialog = dynamic_cast<TileDialog*>(dialog);
    QVERIFY(tileDialog);
    QCOMPARE(dialog->windowTitle(), QString("Tile Properties"));
    QCOMPARE(dialog->Edit(kNameEditId)->text(), QString("Tile #3"));
    QCOMPARE(Corners(*dialog), QStringList({"0", "10", "30", "40"}));
    QCOMPARE(highlight_, (std::array<int, 2>{1, -1}));
    QCOMPARE(camera_.yaw, -3.1415927f);
    QCOMPARE(camera_.pitch, -3.1415927f);
    QCOMPARE(camera_.distance, 30.0f);
    QCOMPARE(camera_.targetX, -12.0f);
    QCOMPARE(camera_.targetY, -12.0f);
    QCOMPARE(redraws_, 1);

    // Corner (0, 1) is typed, then shown again as the next cell's first corner.
    TypeInto(dialog->Edit(kCornerEditIds[1]), "5");
    Click(tileDialog->Horz()->UpButton());
    QCOMPARE(tileDialog->Column(), 1);
    QCOMPARE(tile_.heights[1], 5);
    QCOMPARE(Corners(*dialog), QStringList({"5", "20", "40", "50"}));
    QCOMPARE(highlight_, (std::array<int, 2>{0, -1}));
    QCOMPARE(camera_.targetX, 0.0f);
    QCOMPARE(camera_.targetY, -12.0f);
    QCOMPARE(redraws_, 2);

    // Vert's up arrow moves towards row 0, where it already is.
    Click(tileDialog->Vert()->UpButton());
    QCOMPARE(tileDialog->Row(), 0);
    Click(tileDialog->Vert()->DownButton());
    Click(tileDialog->Vert()->DownButton());
    QCOMPARE(tileDialog->Row(), 2);
    QCOMPARE(Corners(*dialog), QStringList({"70", "80", "100", "110"}));
    QCOMPARE(highlight_, (std::array<int, 2>{0, 1}));
    QCOMPARE(camera_.targetY, 12.0f);
    QCOMPARE(camera_.yaw, -3.1415927f);

    TypeInto(dialog->Edit(kCornerEditIds[3]), "9");
    TypeInto(dialog->Edit(kNameEditId), "Renamed");
    Click(dialog->CancelButton());
    driven = true;
  });
  const int before = redraws_;
  QVERIFY(!RunTileDialog(nullptr, Context(&scene)));
  QVERIFY(driven);
  QCOMPARE(tile_.heights[1], 5);     // stored by the step
  QCOMPARE(tile_.heights[11], 110);  // typed, then cancelled
  QCOMPARE(tile_.name, std::string("Tile #3"));
  QCOMPARE(highlight_, (std::array<int, 2>{0, 0}));
  QVERIFY(redraws_ > before);
  QVERIFY(shell_.messages.empty());
}

void TileDialogTest::OneCellTileTakesNameAndCornersOnOk() {
  tile_.columns = 1;
  tile_.rows = 1;
  tile_.heights = {-3};  // shorter than its grid, as a damaged file may leave it
  const TileDialogContext context = Context(nullptr);
  TileDialog dialog(context);
  dialog.show();
  QCOMPARE(Corners(dialog), QStringList({"-3", "0", "0", "0"}));

  for (QToolButton* arrow : {dialog.Vert()->UpButton(), dialog.Vert()->DownButton(), dialog.Horz()->UpButton(),
                             dialog.Horz()->DownButton()})
    Click(arrow);
  QCOMPARE(dialog.Row(), 0);
  QCOMPARE(dialog.Column(), 0);
  QCOMPARE(redraws_, 1);  // the opening only: no arrow moved

  TypeInto(dialog.Edit(kNameEditId), "A name of twenty ch");
  TypeInto(dialog.Edit(kCornerEditIds[1]), "-2");  // the sign cannot be typed
  TypeInto(dialog.Edit(kCornerEditIds[2]), "x7");
  TypeInto(dialog.Edit(kCornerEditIds[3]), "2147483648");
  Click(dialog.OkButton());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(tile_.name, std::string("A name of twent"));
  QCOMPARE(tile_.heights, (std::vector<std::int32_t>{-3, 2, 7, 2147483647}));
}

void TileDialogTest::IncompleteTileGetsErrorAndNoDialog() {
  tile_.columns = 3;
  tile_.rows = 2;
  const SceneList nothing;
  bool sawDialog = false;
  WhenModal([&](PropertyDialog* dialog) { sawDialog = dialog != nullptr; });
  QVERIFY(!RunTileDialog(nullptr, Context(&nothing)));
  QTest::qWait(0);
  QVERIFY(!sawDialog);
  QCOMPARE(tile_.rows, 0);
  QCOMPARE(shell_.messages.size(), std::size_t(1));
  QCOMPARE(shell_.messages[0].text, std::string("Incomplete Tile"));
  QCOMPARE(shell_.messages[0].caption, std::string("Error"));
  QVERIFY(shell_.messages[0].icon == MessageIcon::Error);
  QCOMPARE(highlight_, (std::array<int, 2>{0, 0}));
  QCOMPARE(redraws_, 1);
  QCOMPARE(camera_.yaw, 1.0f);  // the camera was not aimed
}

void TileDialogTest::UpperCornerPairIsLabelledTop() {
  tile_.columns = 1;
  tile_.rows = 1;
  const TileDialogContext context = Context(nullptr);
  TileDialog dialog(context);
  const QLabel* top = LabelWithText(dialog, "T");
  const QLabel* bottom = LabelWithText(dialog, "B");
  QVERIFY(top && bottom);
  QCOMPARE(top->geometry(), dialog.Units().Rect(64, 31, 8, 8));
  QCOMPARE(bottom->geometry(), dialog.Units().Rect(64, 44, 8, 8));
  // Beside the pair of corner row r (1002, 1003) and of row r + 1 (1004, 1005).
  QVERIFY(dialog.Edit(kCornerEditIds[1])->geometry().contains(dialog.Edit(kCornerEditIds[1])->x(), top->y()));
  QVERIFY(dialog.Edit(kCornerEditIds[3])->geometry().contains(dialog.Edit(kCornerEditIds[3])->x(), bottom->y()));
  QVERIFY(LabelWithText(dialog, "L") && LabelWithText(dialog, "R"));
}

}  // namespace kn

QTEST_MAIN(kn::TileDialogTest)
#include "TileDialogTest.moc"
