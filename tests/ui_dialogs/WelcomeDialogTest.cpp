#include "ui/dialogs/WelcomeDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ScriptedShell.h"
#include "ui/QtShell.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

using test::Click;
using test::TypeInto;

class WelcomeDialogTest : public QObject {
  Q_OBJECT
private slots:
  void SaysWhatIsNeededAndWhatDidNotDo();
  void BrowseFillsTheFolderAndContinueNeedsOne();
  void TheWindowsShellAsksWithIt();
};

void WelcomeDialogTest::SaysWhatIsNeededAndWhatDidNotDo() {
  WelcomeDialog first(nullptr, {}, {});
  QVERIFY(!first.ProblemLabel()->isVisibleTo(&first));
  bool named = false;
  for (QLabel* label : first.findChildren<QLabel*>())
    named = named || (label->text().contains("Terrain.dsres") && label->text().contains("Objects.dsres") &&
                      label->text().contains("Demo.ds"));
  QVERIFY(named);

  WelcomeDialog again(nullptr, "Terrain.dsres and Objects.dsres (or Demo.ds) not found in /home/u/", {});
  QVERIFY(again.ProblemLabel()->isVisibleTo(&again));
  QCOMPARE(again.ProblemLabel()->text(), QString("Terrain.dsres and Objects.dsres (or Demo.ds) not found in /home/u/"));
}

void WelcomeDialogTest::BrowseFillsTheFolderAndContinueNeedsOne() {
  QString startedAt;
  std::optional<QString> answer = QString("/games/ds/Resources");
  WelcomeDialog dialog(nullptr, {}, [&](QWidget*, const QString& start) {
    startedAt = start;
    return answer;
  });
  dialog.show();
  QVERIFY(!dialog.OkButton()->isEnabled());
  Click(dialog.BrowseButton());
  QCOMPARE(dialog.Folder(), QString("/games/ds/Resources"));
  QVERIFY(dialog.OkButton()->isEnabled());
  // A cancelled chooser keeps what was there; the next one starts there.
  answer.reset();
  Click(dialog.BrowseButton());
  QCOMPARE(startedAt, QString("/games/ds/Resources"));
  QCOMPARE(dialog.Folder(), QString("/games/ds/Resources"));
  TypeInto(dialog.FolderEdit(), "  ");
  QVERIFY(!dialog.OkButton()->isEnabled());
  TypeInto(dialog.FolderEdit(), "/typed");
  Click(dialog.OkButton());
  QCOMPARE(dialog.result(), int(QDialog::Accepted));
  QCOMPARE(dialog.Folder(), QString("/typed"));
}

void WelcomeDialogTest::TheWindowsShellAsksWithIt() {
  QtShell shell;
  QVERIFY(shell.SaysArchivesProblem());
  QString problem;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<WelcomeDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    problem = dialog->ProblemLabel()->text();
    TypeInto(dialog->FolderEdit(), "/games/ds");
    Click(dialog->OkButton());
  });
  QCOMPARE(shell.ChooseArchivesFolder(FileChoice{}, "not found in /x/"), std::optional<std::string>("/games/ds"));
  QCOMPARE(problem, QString("not found in /x/"));
  QTimer::singleShot(0, [&] {
    if (auto* dialog = dynamic_cast<WelcomeDialog*>(QApplication::activeModalWidget())) Click(dialog->CancelButton());
  });
  QVERIFY(!shell.ChooseArchivesFolder(FileChoice{}, ""));
}

}  // namespace kn

QTEST_MAIN(kn::WelcomeDialogTest)
#include "WelcomeDialogTest.moc"
