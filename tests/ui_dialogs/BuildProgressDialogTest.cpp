#include "ui/dialogs/BuildProgressDialog.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <filesystem>

#include "platform/Settings.h"
#include "project/Project.h"
#include "support/TempFolder.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

namespace {

class PaintCounter : public QWidget {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

class BuildProgressDialogTest : public QObject {
  Q_OBJECT
private slots:
  void StepsShowInAModalDialogThatCannotBeClosed();
  void WindowsRepaintDuringTheBuild();
  void BuildRunsUnderTheDialog();
  void SummaryGoesToABox();
};

void BuildProgressDialogTest::StepsShowInAModalDialogThatCannotBeClosed() {
  std::string hakName = "mytiles";
  BuildProgressDialog progress(nullptr, hakName);
  QVERIFY(!progress.Dialog()->isVisible());  // nothing before the first step

  progress.Step(0, 3, 0, 2);
  QVERIFY(progress.Dialog()->isVisible());
  QCOMPARE(progress.Dialog()->windowModality(), Qt::ApplicationModal);
  QCOMPARE(progress.Label()->text(), QString("Building mytiles.hak: tile 0/3, placeable 0/2"));
  QCOMPARE(progress.Bar()->maximum(), 5);
  QCOMPARE(progress.Bar()->value(), 0);

  hakName = "renamed";  // the save chooser may rename the HAK during the build
  progress.Step(3, 3, 1, 2);
  QCOMPARE(progress.Label()->text(), QString("Building renamed.hak: tile 3/3, placeable 1/2"));
  QCOMPARE(progress.Bar()->value(), 4);

  QTest::keyClick(progress.Dialog(), Qt::Key_Escape);
  progress.Dialog()->close();
  QVERIFY(progress.Dialog()->isVisible());

  progress.Finish();
  QVERIFY(!progress.Dialog()->isVisible());
}

void BuildProgressDialogTest::WindowsRepaintDuringTheBuild() {
  PaintCounter window;
  window.resize(100, 100);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  std::string hakName = "h";
  BuildProgressDialog progress(nullptr, hakName);
  progress.Step(0, 1, 0, 0);
  const int before = window.paints;
  window.update();
  progress.Step(1, 1, 0, 0);
  QVERIFY(window.paints > before);
}

void BuildProgressDialogTest::BuildRunsUnderTheDialog() {
  test::TempFolder folder("dialogs");
  QVERIFY(folder);
  Project project;
  AppendTile(project);
  Settings settings;
  settings.hakPath = folder.Path().string() + "/";
  test::EmptyArchives archives;
  ScriptedShell shell;
  shell.answers.push_back(true);  // "Create ...?"
  BuildContext context{project, settings, archives.set, shell, nullptr, nullptr, folder.Path()};

  QString seen;
  QTimer::singleShot(0, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) seen = modal->windowTitle();
  });
  const BuildOutcome outcome = BuildHakWithProgress(nullptr, context, true);
  QVERIFY(outcome.written);
  QVERIFY(std::filesystem::exists(folder / "KestrelHAK.hak"));
  QCOMPARE(seen, QString("Create HAK"));
  QVERIFY(context.progress == nullptr);
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void BuildProgressDialogTest::SummaryGoesToABox() {
  ScriptedShell shell;
  ShowBuildSummary(shell, "");
  QVERIFY(shell.messages.empty());
  ShowBuildSummary(shell, "Wrote a.hak.\r\nLeft out: tile 2.");
  QCOMPARE(shell.messages.size(), std::size_t(1));
  QCOMPARE(shell.messages[0].text, std::string("Wrote a.hak.\r\nLeft out: tile 2."));
  QCOMPARE(shell.messages[0].caption, std::string("Create HAK"));
}

}  // namespace kn

QTEST_MAIN(kn::BuildProgressDialogTest)
#include "BuildProgressDialogTest.moc"
