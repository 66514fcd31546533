#include "ui/dialogs/TilesetDialog.h"

#include <QPushButton>

#include "platform/Settings.h"
#include "project/Project.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

using test::Click;
using test::TypeInto;

class TilesetDialogTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void ShowsTheProjectsFields();
  void OkKeepsFivePrefixAndThirtyTwoHakCharacters();
  void TransitionTakesTypedDigitsOnly();
  void CancelledBrowseKeepsNameAndFolder();
  void BrowseSetsTheFolderAtOnceAndTheNameOnOk();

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
  QCOMPARE(dialog.Edit(kHakNameEditId)->text(), QString("mytiles"));
  QVERIFY(!dialog.Edit(kHakNameEditId)->isEnabled());
  QCOMPARE(dialog.Edit(kPrefixEditId)->text(), QString("tds10"));
  // A stored negative transition is shown, though it cannot be typed.
  QCOMPARE(dialog.Edit(kTransitionEditId)->text(), QString("-3"));
}

void TilesetDialogTest::OkKeepsFivePrefixAndThirtyTwoHakCharacters() {
  shell_.files.push_back("/h/" + std::string(40, 'n') + ".hak");
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  TypeInto(dialog.Edit(kPrefixEditId), "abcdefgh");
  Click(dialog.Control(kBrowseButtonId));
  QCOMPARE(dialog.Edit(kHakNameEditId)->text(), QString(40, 'n'));
  Click(dialog.OkButton());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(project_.prefix, std::string("abcde"));
  QCOMPARE(project_.hakName, std::string(32, 'n'));
  QCOMPARE(project_.transition, -3);
}

void TilesetDialogTest::TransitionTakesTypedDigitsOnly() {
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  TypeInto(dialog.Edit(kTransitionEditId), "-1x2 3");
  QCOMPARE(dialog.Edit(kTransitionEditId)->text(), QString("123"));
  Click(dialog.OkButton());
  QCOMPARE(project_.transition, 123);
}

void TilesetDialogTest::CancelledBrowseKeepsNameAndFolder() {
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  Click(dialog.Control(kBrowseButtonId));
  QCOMPARE(shell_.choices.size(), std::size_t(1));
  const FileChoice& choice = shell_.choices.front();
  QCOMPARE(choice.filters.size(), std::size_t(2));
  QCOMPARE(choice.filters[0].first, std::string("NWN Hak Pak (*.hak)"));
  QCOMPARE(choice.filters[0].second, std::string("*.hak"));
  QCOMPARE(choice.filters[1].first, std::string("All Files (*.*)"));
  QCOMPARE(choice.filters[1].second, std::string("*.*"));
  QCOMPARE(choice.defaultExtension, std::string("hak"));
  QCOMPARE(choice.initialFolder, std::string("/home/u/hak/"));
  QVERIFY(!choice.confirmOverwrite);
  QVERIFY(!choice.mustExist);
  QCOMPARE(dialog.Edit(kHakNameEditId)->text(), QString("mytiles"));
  QCOMPARE(settings_.hakPath, std::string("/home/u/hak/"));
  Click(dialog.OkButton());
  QCOMPARE(project_.hakName, std::string("mytiles"));
}

void TilesetDialogTest::BrowseSetsTheFolderAtOnceAndTheNameOnOk() {
  shell_.files.push_back("/data/my haks/new.v2.hak");
  {
    TilesetDialog dialog(project_, settings_, shell_);
    dialog.show();
    Click(dialog.Control(kBrowseButtonId));
    QCOMPARE(dialog.Edit(kHakNameEditId)->text(), QString("new"));
    QCOMPARE(settings_.hakPath, std::string("/data/my haks/"));
    Click(dialog.CancelButton());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
  QCOMPARE(project_.hakName, std::string("mytiles"));
  QCOMPARE(settings_.hakPath, std::string("/data/my haks/"));

  shell_.files.push_back("/data/other.hak");
  TilesetDialog dialog(project_, settings_, shell_);
  dialog.show();
  Click(dialog.Control(kBrowseButtonId));
  QCOMPARE(shell_.choices.back().initialFolder, std::string("/data/my haks/"));
  Click(dialog.OkButton());
  QCOMPARE(project_.hakName, std::string("other"));
  QCOMPARE(settings_.hakPath, std::string("/data/"));
}

}  // namespace kn

QTEST_MAIN(kn::TilesetDialogTest)
#include "TilesetDialogTest.moc"
