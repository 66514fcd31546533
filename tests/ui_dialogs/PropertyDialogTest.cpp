// What the three property dialogs share: the tab order, the buttons Enter
// and Escape reach, and the layout in dialog units of the dialogs' font.

#include <QPushButton>
#include <memory>

#include "platform/Settings.h"
#include "project/Project.h"
#include "preview/Camera.h"
#include "ui/dialogs/PlaceableDialog.h"
#include "ui/dialogs/TileDialog.h"
#include "ui/dialogs/TilesetDialog.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

using test::IdOf;

class PropertyDialogTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void TabGoesThroughEditsAndButtonsInOrder_data();
  void TabGoesThroughEditsAndButtonsInOrder();
  void EnterPressesOkAndEscapeCancels_data();
  void EnterPressesOkAndEscapeCancels();
  void LayoutIsInDialogUnitsOfTheFont();

private:
  std::unique_ptr<PropertyDialog> Make(const QString& which);

  Project project_;
  Settings settings_;
  ScriptedShell shell_;
  Tile tile_;
  Placeable placeable_;
  test::EmptyArchives archives_;
  std::array<int, 2> highlight_{};
  Camera camera_;
  std::unique_ptr<TileDialogContext> tileContext_;
};

void PropertyDialogTest::init() {
  tile_ = Tile();
  tile_.columns = 1;
  tile_.rows = 1;
  tileContext_ = std::make_unique<TileDialogContext>(
      TileDialogContext{tile_, archives_.set, nullptr, shell_, highlight_, camera_, {}});
}

std::unique_ptr<PropertyDialog> PropertyDialogTest::Make(const QString& which) {
  if (which == "103") return std::make_unique<TilesetDialog>(project_, settings_, shell_);
  if (which == "104") return std::make_unique<TileDialog>(*tileContext_);
  return std::make_unique<PlaceableDialog>(placeable_);
}

void PropertyDialogTest::TabGoesThroughEditsAndButtonsInOrder_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<QList<int>>("order");
  // The disabled HAK name edit (1021) is passed over.
  QTest::newRow("103") << "103" << QList<int>{1, 2, 1016, 1017, 1020, 1};
  QTest::newRow("104") << "104" << QList<int>{1, 2, 1001, 1002, 1003, 1004, 1005, 1};
  QTest::newRow("105") << "105" << QList<int>{1, 2, 1001, 1008, 1};
}

void PropertyDialogTest::TabGoesThroughEditsAndButtonsInOrder() {
  QFETCH(QString, dialog);
  QFETCH(QList<int>, order);
  auto shown = Make(dialog);
  shown->show();
  QVERIFY(QTest::qWaitForWindowActive(shown.get()));
  QList<int> visited{IdOf(*shown, QApplication::focusWidget())};
  while (visited.size() < order.size()) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << IdOf(*shown, QApplication::focusWidget());
  }
  QCOMPARE(visited, order);
}

void PropertyDialogTest::EnterPressesOkAndEscapeCancels_data() {
  QTest::addColumn<QString>("dialog");
  QTest::addColumn<int>("edit");
  QTest::newRow("103") << "103" << kPrefixEditId;
  QTest::newRow("104") << "104" << kCornerEditIds[0];
  QTest::newRow("105") << "105" << kScaleEditId;
}

void PropertyDialogTest::EnterPressesOkAndEscapeCancels() {
  QFETCH(QString, dialog);
  QFETCH(int, edit);
  auto shown = Make(dialog);
  QVERIFY(shown->OkButton()->isDefault());
  QVERIFY(!shown->CancelButton()->isDefault());
  shown->show();
  QVERIFY(QTest::qWaitForWindowActive(shown.get()));
  shown->Edit(edit)->setFocus();
  QTest::keyClick(shown->Edit(edit), Qt::Key_Return);
  QCOMPARE(shown->result(), int(QDialog::Accepted));

  shown->show();
  QVERIFY(QTest::qWaitForWindowActive(shown.get()));
  shown->Edit(edit)->setFocus();
  QTest::keyClick(shown->Edit(edit), Qt::Key_Escape);
  QVERIFY(!shown->isVisible());
  QCOMPARE(shown->result(), int(QDialog::Rejected));
}

void PropertyDialogTest::LayoutIsInDialogUnitsOfTheFont() {
  TilesetDialog dialog(project_, settings_, shell_);
  const QFontMetrics metrics(dialog.font());
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const double x = (letters / 26 + 1) / 2 / 4.0;
  const double y = metrics.height() / 8.0;
  QCOMPARE(dialog.size(), QSize(qRound(131 * x), qRound(82 * y)));
  const QRect transition = dialog.Control(kTransitionEditId)->geometry();
  QCOMPARE(transition, QRect(qRound(59 * x), qRound(44 * y), qRound(35 * x), qRound(12 * y)));
}

}  // namespace kn

QTEST_MAIN(kn::PropertyDialogTest)
#include "PropertyDialogTest.moc"
