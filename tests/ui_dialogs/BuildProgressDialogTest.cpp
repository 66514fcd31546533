#include "ui/dialogs/BuildProgressDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "package/BuildHak.h"
#include "platform/Settings.h"
#include "project/Project.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "ui/dialogs/BuildMessages.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

// Each step of the build, on the build's thread: runs onStep on the GUI
// thread and waits for it, so that what the window shows at that step can be looked at.
class GuiStep : public BuildProgress {
public:
  std::function<void(int tilesDone)> onStep;
  void Step(int tilesDone, int, int, int) override {
    QMetaObject::invokeMethod(qApp, [&] { onStep(tilesDone); }, Qt::BlockingQueuedConnection);
  }
};

// Notes whether the progress dialog was up when each question came.
class WatchingShell : public ScriptedShell {
public:
  std::vector<bool> dialogUp;
  bool AskYesNo(std::string_view text, std::string_view caption) override {
    auto* dialog = dynamic_cast<BuildProgressDialog*>(QApplication::activeModalWidget());
    dialogUp.push_back(dialog && dialog->isVisible());
    return ScriptedShell::AskYesNo(text, caption);
  }
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

class BuildProgressDialogTest : public QObject {
  Q_OBJECT
private slots:
  void init();
  void BuildRunsOnItsThreadWhileTheWindowGoesOn();
  void CancelMidwayKeepsThePreviousHakAndLeavesNothing_data();
  void CancelMidwayKeepsThePreviousHakAndLeavesNothing();
  void EscapeAndCloseAskToStopWithoutHiding();
  void OutcomeBoxUsesInformationForACompleteHak();
  void WorkTimeLeavesOutTheTimeAnswering();

private:
  BuildContext Context(BuildProgress* also) {
    return BuildContext{project_, settings_, archives_.set, shell_, nullptr, also, folder_->Path()};
  }

  std::unique_ptr<test::TempFolder> folder_;
  Project project_;
  Settings settings_;
  test::EmptyArchives archives_;
  WatchingShell shell_;
};

// The person takes a while over every box.
class SlowShell : public ScriptedShell {
public:
  bool AskYesNo(std::string_view text, std::string_view caption) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return ScriptedShell::AskYesNo(text, caption);
  }
};

// The time shown for the build ("Wrote … 1.2 s") is the build's own: the
// "Create …?" question waiting for its answer is not in it.
void BuildProgressDialogTest::WorkTimeLeavesOutTheTimeAnswering() {
  SlowShell slow;
  slow.answers.push_back(true);
  BuildContext context{project_, settings_, archives_.set, slow, nullptr, nullptr, folder_->Path()};
  std::chrono::milliseconds work{-1};
  const auto started = std::chrono::steady_clock::now();
  const BuildOutcome outcome = BuildHakWithProgress(nullptr, context, true, &work);
  const auto whole = std::chrono::steady_clock::now() - started;
  QVERIFY(outcome.written);
  QVERIFY(slow.answers.empty());
  QVERIFY(work >= std::chrono::milliseconds(0));
  QVERIFY(work <= whole - std::chrono::milliseconds(300));

  // The shell counts the time of its calls, made from the GUI thread too.
  SlowShell target;
  target.answers.push_back(false);
  GuiThreadShell shell(target);
  QCOMPARE(shell.Waited(), std::chrono::nanoseconds(0));
  QVERIFY(!shell.AskYesNo("Replace?", "Save"));
  QVERIFY(shell.Waited() >= std::chrono::milliseconds(300));
}

void BuildProgressDialogTest::init() {
  folder_ = std::make_unique<test::TempFolder>("dialogs");
  QVERIFY(*folder_);
  project_ = Project();
  for (int i = 0; i < 6; ++i) AppendTile(project_);
  settings_ = Settings();
  settings_.hakPath = folder_->Path().string() + "/";
  shell_ = WatchingShell();
}

void BuildProgressDialogTest::BuildRunsOnItsThreadWhileTheWindowGoesOn() {
  shell_.answers.push_back(true);  // "Create ...?"
  // A timer of the GUI thread: it fires only while that thread runs its event loop.
  int ticks = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();

  GuiStep step;
  QList<int> bars;
  QStringList labels;
  int ticksAtFirst = -1;
  step.onStep = [&](int) {
    auto* dialog = dynamic_cast<BuildProgressDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QString("Create HAK"));
    bars << dialog->Bar()->value();
    labels << dialog->Label()->text();
    if (ticksAtFirst < 0) ticksAtFirst = ticks;
  };
  BuildContext context = Context(&step);
  const BuildOutcome outcome = BuildHakWithProgress(nullptr, context, true);
  QVERIFY(outcome.written);
  QVERIFY(fs::exists(folder_->Path() / "KestrelHAK.hak"));
  QCOMPARE(outcome.resourceCount, std::size_t(4));  // .ini, .set and the two palettes: the tiles are empty
  // The question came before the dialog, and the bar moved a tile at a time.
  QCOMPARE(shell_.dialogUp, std::vector<bool>{false});
  QCOMPARE(bars, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
  QCOMPARE(labels[2], QString("Building KestrelHAK.hak: tile 2 of 6"));
  // The last tile made, what is left is writing the HAK.
  QCOMPARE(labels.back(), QString("Writing KestrelHAK.hak and checking it…"));
  QVERIFY(ticks > ticksAtFirst);
  QVERIFY(context.progress == &step);
  QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void BuildProgressDialogTest::CancelMidwayKeepsThePreviousHakAndLeavesNothing_data() {
  QTest::addColumn<unsigned>("threads");
  QTest::newRow("one thread") << 1u;
  QTest::newRow("four threads") << 4u;
}

void BuildProgressDialogTest::CancelMidwayKeepsThePreviousHakAndLeavesNothing() {
  QFETCH(unsigned, threads);
  const fs::path hak = folder_->Path() / "KestrelHAK.hak";
  { std::ofstream(hak, std::ios::binary) << "the previous HAK"; }
  const std::vector<std::string> before = Names(folder_->Path());
  shell_.answers.push_back(true);  // "... exists. Do you want to replace it?"

  GuiStep step;
  int last = -1;
  step.onStep = [&](int tilesDone) {
    last = tilesDone;
    if (tilesDone != 2) return;
    auto* dialog = dynamic_cast<BuildProgressDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    test::Click(dialog->CancelButton());
    QVERIFY(!dialog->CancelButton()->isEnabled());
  };
  BuildContext context = Context(&step);
  context.threads = threads;
  const BuildOutcome outcome = BuildHakWithProgress(nullptr, context, true);
  QVERIFY(outcome.cancelled);
  QVERIFY(!outcome.written);
  // The build stopped at the tile it was on (others may have been under way on their threads).
  if (threads == 1) QCOMPARE(last, 2);
  QVERIFY(last < 6);
  QCOMPARE(test::ReadText(hak), std::string("the previous HAK"));
  QCOMPARE(Names(folder_->Path()), before);
  QVERIFY(shell_.messages.empty());
}

void BuildProgressDialogTest::EscapeAndCloseAskToStopWithoutHiding() {
  std::string hakName = "mytiles";
  BuildProgressDialog dialog(nullptr, hakName);
  QVERIFY(!dialog.isVisible());  // nothing before the first step
  dialog.Step(1, 3, 0, 2);
  QCoreApplication::processEvents();
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
  QCOMPARE(dialog.Label()->text(), QString("Building mytiles.hak: tile 1 of 3, placeable 0 of 2"));
  QCOMPARE(dialog.Bar()->maximum(), 5);
  QCOMPARE(dialog.Bar()->value(), 1);
  QVERIFY(!dialog.StopRequested());

  QTest::keyClick(&dialog, Qt::Key_Escape);
  QVERIFY(dialog.StopRequested());
  dialog.close();
  QVERIFY(dialog.isVisible());
  QCOMPARE(dialog.Label()->text(), QString("Stopping after the current tile…"));
}

void BuildProgressDialogTest::OutcomeBoxUsesInformationForACompleteHak() {
  ScriptedShell shell;
  ShowBuildOutcome(shell, BuildOutcome{});
  QVERIFY(shell.messages.empty());
  BuildOutcome outcome;
  outcome.written = true;
  outcome.hakPath = "/home/u/SampleWorld.hak";
  outcome.hakSize = 239493527;
  outcome.resourceCount = 9784;
  ShowBuildOutcome(shell, outcome);
  outcome.problems.Add(BuildProblems::Kind::TextureNotFound, "b_t_grs01");
  ShowBuildOutcome(shell, outcome);
  QCOMPARE(shell.messages.size(), std::size_t(2));
  QCOMPARE(shell.messages[0].text, std::string("Wrote /home/u/SampleWorld.hak (228.4 MiB, 9 784 resources)."));
  QCOMPARE(shell.messages[0].caption, std::string("Create HAK"));
  QVERIFY(shell.messages[0].icon == MessageIcon::Information);
  QCOMPARE(shell.messages[1].text, std::string("Wrote /home/u/SampleWorld.hak (228.4 MiB, 9 784 resources).\n"
                                               "Built with problems: 1 texture not found (b_t_grs01)"));
  QVERIFY(shell.messages[1].icon == MessageIcon::Warning);
}

}  // namespace kn

QTEST_MAIN(kn::BuildProgressDialogTest)
#include "BuildProgressDialogTest.moc"
