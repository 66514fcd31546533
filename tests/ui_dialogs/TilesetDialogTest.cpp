#include "ui/dialogs/TilesetDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/Settings.h"
#include "project/Project.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

using test::Click;
using test::TypeInto;
using test::WhenModal;

class TilesetDialogTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void ShowsTheProjectsFields();
  void NamesStopAtTheirLimitWhileTyping();
  void NamesRefuseWhatCannotBeBuilt_data();
  void NamesRefuseWhatCannotBeBuilt();
  void TransitionTakesTypedDigitsOnly();
  void HakNameCanBeTyped();
  void BrowseTakesEffectOnOkOnly();

private:
  Project project_;
  Settings settings_;
  ScriptedShell shell_;
};

void TilesetDialogTest::init() {
  project_ = Project();
  project_.hakName = "mytiles";
  project_.prefix = "tds10";
  project_.transition = -3;
  settings_ = Settings();
  settings_.hakPath = "/home/u/hak/";
  shell_ = ScriptedShell();
}

void TilesetDialogTest::ShowsTheProjectsFields() {
  TilesetDialog dialog(project_, settings_, shell_);
  QCOMPARE(dialog.windowTitle(), QString("TileSet Properties"));
  QCOMPARE(dialog.HakNameEdit()->text(), QString("mytiles"));
  QVERIFY(dialog.HakNameEdit()->isEnabled());
  QCOMPARE(dialog.PrefixEdit()->text(), QString("tds10"));
  // A stored negative transition is shown, though it cannot be typed.
  QCOMPARE(dialog.TransitionBox()->value(), -3);
  for (QWidget* field : {static_cast<QWidget*>(dialog.HakNameEdit()), static_cast<QWidget*>(dialog.PrefixEdit()),
                         static_cast<QWidget*>(dialog.TransitionBox()), static_cast<QWidget*>(dialog.BrowseButton())})
    QVERIFY2(!field->toolTip().isEmpty(), qPrintable(field->objectName()));
  QVERIFY(dialog.PrefixEdit()->toolTip().contains("5 characters"));
  QVERIFY(dialog.HakNameEdit()->toolTip().contains("32 characters"));
  // Every label names its field's key; none shows a bare "&".
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text().contains('&')) QVERIFY2(label->buddy(), qPrintable(label->text()));
}

void TilesetDialogTest::NamesStopAtTheirLimitWhileTyping() {
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  TypeInto(dialog.PrefixEdit(), "my_very_long_prefix_name");
  QCOMPARE(dialog.PrefixEdit()->text(), QString("my_ve"));
  TypeInto(dialog.HakNameEdit(), QString(40, 'n'));
  QCOMPARE(dialog.HakNameEdit()->text(), QString(32, 'n'));
  Click(dialog.OkButton());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(project_.prefix, std::string("my_ve"));
  QCOMPARE(project_.hakName, std::string(32, 'n'));
  QCOMPARE(project_.transition, -3);
}

void TilesetDialogTest::NamesRefuseWhatCannotBeBuilt_data() {
  QTest::addColumn<bool>("prefix");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("kept");
  QTest::newRow("prefix dot") << true << "a.b" << "ab";
  QTest::newRow("prefix slash and space") << true << "a/ b\\" << "ab";
  QTest::newRow("prefix quote") << true << "a\"b" << "ab";
  QTest::newRow("hak slash") << false << "my/hak" << "myhak";
  QTest::newRow("hak dot and space") << false << "my hak.v2" << "my hak.v2";
  QTest::newRow("past latin-1") << false << QString::fromUtf8("h\u0101k\u00e9") << QString::fromUtf8("hk\u00e9");
}

void TilesetDialogTest::NamesRefuseWhatCannotBeBuilt() {
  QFETCH(bool, prefix);
  QFETCH(QString, typed);
  QFETCH(QString, kept);
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  QLineEdit* edit = prefix ? dialog.PrefixEdit() : dialog.HakNameEdit();
  // One character at a time, as typed (QTest types Latin-1 only); each is checked alone.
  edit->setFocus();
  edit->selectAll();
  for (const QChar c : typed) edit->insert(QString(c));
  QCOMPARE(edit->text(), kept);
}

void TilesetDialogTest::TransitionTakesTypedDigitsOnly() {
  project_.transition = 4;
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  TypeInto(dialog.TransitionBox(), "-1x2 3");
  Click(dialog.OkButton());
  QCOMPARE(project_.transition, 123);
}

void TilesetDialogTest::HakNameCanBeTyped() {
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  TypeInto(dialog.HakNameEdit(), "Typed");
  Click(dialog.OkButton());
  QCOMPARE(project_.hakName, std::string("Typed"));
  QCOMPARE(settings_.hakPath, std::string("/home/u/hak/"));
  QVERIFY(shell_.choices.empty());
}

void TilesetDialogTest::BrowseTakesEffectOnOkOnly() {
  // A cancelled chooser changes nothing.
  {
    TilesetDialog dialog(project_, settings_, shell_);
    dialog.show();
    Click(dialog.BrowseButton());
    QCOMPARE(shell_.choices.size(), std::size_t(1));
    const FileChoice& choice = shell_.choices.front();
    QCOMPARE(choice.filters.size(), std::size_t(2));
    QCOMPARE(choice.filters[0].second, std::string("*.hak"));
    QCOMPARE(choice.defaultExtension, std::string("hak"));
    QCOMPARE(choice.initialFolder, std::string("/home/u/hak/"));
    QVERIFY(!choice.confirmOverwrite);
    QCOMPARE(dialog.HakNameEdit()->text(), QString("mytiles"));
  }
  // A chosen file, then Cancel: neither the name nor the folder is taken.
  shell_.files.push_back("/data/my haks/new.v2.hak");
  {
    TilesetDialog dialog(project_, settings_, shell_);
    dialog.show();
    Click(dialog.BrowseButton());
    QCOMPARE(dialog.HakNameEdit()->text(), QString("new"));
    Click(dialog.CancelButton());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
  QCOMPARE(project_.hakName, std::string("mytiles"));
  QCOMPARE(settings_.hakPath, std::string("/home/u/hak/"));

  // A second Browse opens where the first chose; OK takes the last choice.
  shell_.files.push_back("/data/my haks/first.hak");
  shell_.files.push_back("/data/other.hak");
  std::optional<TilesetDialogEdit> edit;
  WhenModal([&](PropertyDialog* dialog) {
    auto* tileset = dynamic_cast<TilesetDialog*>(dialog);
    QVERIFY(tileset);
    Click(tileset->BrowseButton());
    Click(tileset->BrowseButton());
    QCOMPARE(shell_.choices.back().initialFolder, std::string("/data/my haks/"));
    Click(tileset->OkButton());
  });
  edit = RunTilesetDialog(nullptr, project_, settings_, shell_);
  QVERIFY(edit);
  QCOMPARE(project_.hakName, std::string("other"));
  QCOMPARE(settings_.hakPath, std::string("/data/"));
  QCOMPARE(edit->before, (TilesetProperties{"mytiles", "tds10", -3, "/home/u/hak/"}));
  QCOMPARE(edit->after, (TilesetProperties{"other", "tds10", -3, "/data/"}));
}

}  // namespace kn

QTEST_MAIN(kn::TilesetDialogTest)
#include "TilesetDialogTest.moc"
