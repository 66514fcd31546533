// What the three property dialogs share: Tab goes through the fields in
// their order and then the buttons, Enter presses OK and Escape cancels.

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <memory>

#include "platform/Settings.h"
#include "preview/Camera.h"
#include "project/Project.h"
#include "ui/dialogs/PlaceableDialog.h"
#include "ui/dialogs/TileDialog.h"
#include "ui/dialogs/TilesetDialog.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

class PropertyDialogTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void TabGoesThroughFieldsThenButtons_data();
  void TabGoesThroughFieldsThenButtons();
  void EnterPressesOkAndEscapeCancels_data();
  void EnterPressesOkAndEscapeCancels();
  void ProjectTextRefusesWhatNamesCannotHold_data();
  void ProjectTextRefusesWhatNamesCannotHold();

private:
  std::unique_ptr<PropertyDialog> Make(const QString& which);
  // The fields of the dialog in their order, then its two buttons.
  QList<QWidget*> Fields(PropertyDialog& dialog);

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
  if (which == "tileset") return std::make_unique<TilesetDialog>(project_, settings_, shell_);
  if (which == "tile") return std::make_unique<TileDialog>(*tileContext_);
  return std::make_unique<PlaceableDialog>(placeable_);
}

QList<QWidget*> PropertyDialogTest::Fields(PropertyDialog& dialog) {
  if (auto* tileset = dynamic_cast<TilesetDialog*>(&dialog))
    return {tileset->HakNameEdit(), tileset->BrowseButton(), tileset->PrefixEdit(), tileset->TransitionBox()};
  if (auto* tile = dynamic_cast<TileDialog*>(&dialog))
    return {tile->NameEdit(), tile->Corner(0), tile->Corner(1), tile->Corner(2), tile->Corner(3), tile->RowBox(),
            tile->ColumnBox()};
  auto& placeable = dynamic_cast<PlaceableDialog&>(dialog);
  return {placeable.NameEdit(), placeable.ScaleBox()};
}

void PropertyDialogTest::TabGoesThroughFieldsThenButtons_data() {
  QTest::addColumn<QString>("dialog");
  QTest::newRow("tileset") << "tileset";
  QTest::newRow("tile") << "tile";
  QTest::newRow("placeable") << "placeable";
}

void PropertyDialogTest::TabGoesThroughFieldsThenButtons() {
  QFETCH(QString, dialog);
  auto shown = Make(dialog);
  shown->show();
  QVERIFY(QTest::qWaitForWindowActive(shown.get()));
  const QList<QWidget*> fields = Fields(*shown);
  // The dialog opens on its first field.
  QWidget* focus = QApplication::focusWidget();
  for (QWidget* field : fields) {
    QVERIFY2(focus == field || focus->parentWidget() == field,
             qPrintable(dialog + ": " + focus->metaObject()->className() + " " + focus->objectName()));
    QTest::keyClick(focus, Qt::Key_Tab);
    focus = QApplication::focusWidget();
  }
  QList<QWidget*> buttons;
  for (int i = 0; i < 2; ++i) {
    buttons << focus;
    QTest::keyClick(focus, Qt::Key_Tab);
    focus = QApplication::focusWidget();
  }
  QVERIFY(buttons.contains(shown->OkButton()));
  QVERIFY(buttons.contains(shown->CancelButton()));
  QVERIFY(focus == fields.front() || focus->parentWidget() == fields.front());
  for (QWidget* field : fields) QVERIFY2(!field->toolTip().isEmpty(), qPrintable(dialog));
}

void PropertyDialogTest::EnterPressesOkAndEscapeCancels_data() { TabGoesThroughFieldsThenButtons_data(); }

void PropertyDialogTest::EnterPressesOkAndEscapeCancels() {
  QFETCH(QString, dialog);
  auto shown = Make(dialog);
  QVERIFY(shown->OkButton()->isDefault());
  QVERIFY(!shown->CancelButton()->isDefault());
  for (QWidget* field : Fields(*shown)) {
    if (qobject_cast<QPushButton*>(field)) continue;
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    field->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!shown->isVisible());
    QCOMPARE(shown->result(), int(QDialog::Accepted));

    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    field->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
    QCOMPARE(shown->result(), int(QDialog::Rejected));
  }
}

void PropertyDialogTest::ProjectTextRefusesWhatNamesCannotHold_data() {
  QTest::addColumn<QString>("refused");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("acceptable");
  QTest::newRow("latin-1") << "" << QString::fromUtf8("Caf\u00e9 \u00ff") << true;
  QTest::newRow("past latin-1") << "" << QString::fromUtf8("\u20ac") << false;
  QTest::newRow("control") << "" << QString("a\tb") << false;
  QTest::newRow("delete") << "" << QString("a\x7f") << false;
  QTest::newRow("refused") << "\"" << QString("a\"b") << false;
  QTest::newRow("empty") << "./" << QString() << true;
}

void PropertyDialogTest::ProjectTextRefusesWhatNamesCannotHold() {
  QFETCH(QString, refused);
  QFETCH(QString, text);
  QFETCH(bool, acceptable);
  ProjectTextValidator validator(refused);
  int position = 0;
  QCOMPARE(validator.validate(text, position) == QValidator::Acceptable, acceptable);
}

}  // namespace kn

QTEST_MAIN(kn::PropertyDialogTest)
#include "PropertyDialogTest.moc"
