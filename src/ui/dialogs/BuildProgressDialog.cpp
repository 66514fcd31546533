#include "ui/dialogs/BuildProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "dsres/Archives.h"
#include "project/Project.h"
#include "ui/dialogs/BuildMessages.h"
#include "ui/dialogs/PropertyDialog.h"

namespace kn {

namespace {

// Runs call on the GUI thread and waits for it.
template <typename F>
auto OnGuiThread(F&& call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) return call();
  using R = decltype(call());
  if constexpr (std::is_void_v<R>) {
    QMetaObject::invokeMethod(app, std::forward<F>(call), Qt::BlockingQueuedConnection);
  } else {
    R result{};
    QMetaObject::invokeMethod(app, [&] { result = call(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

}  // namespace

template <typename F>
auto GuiThreadShell::Timed(F&& call) {
  struct Count {
    std::atomic<std::int64_t>& total;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    ~Count() {
      total += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
    }
  } count{waited_};
  return OnGuiThread(std::forward<F>(call));
}

void GuiThreadShell::Message(std::string_view text, std::string_view caption, MessageIcon icon) {
  Timed([&] { target_.Message(text, caption, icon); });
}

bool GuiThreadShell::AskYesNo(std::string_view text, std::string_view caption) {
  return Timed([&] { return target_.AskYesNo(text, caption); });
}

std::size_t GuiThreadShell::Ask(std::string_view text, std::string_view caption,
                                std::span<const std::string_view> buttons, std::size_t escapeAnswer) {
  return Timed([&] { return target_.Ask(text, caption, buttons, escapeAnswer); });
}

std::optional<std::string> GuiThreadShell::ChooseOpenFile(const FileChoice& choice) {
  return Timed([&] { return target_.ChooseOpenFile(choice); });
}

std::optional<std::string> GuiThreadShell::ChooseSaveFile(const FileChoice& choice) {
  return Timed([&] { return target_.ChooseSaveFile(choice); });
}

BuildProgressDialog::BuildProgressDialog(QWidget* owner, const std::string& hakName, BuildProgress* also)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      hakName_(hakName),
      also_(also),
      label_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(tr("Cancel"), this)) {
  setWindowTitle(tr("Create HAK"));
  // The window repaints behind it, but takes no input while the build reads the project.
  setWindowModality(Qt::ApplicationModal);
  bar_->setMinimumWidth(360);
  cancel_->setToolTip(tr("Stop after the current tile; nothing is written and an earlier HAK stays as it was"));
  connect(cancel_, &QPushButton::clicked, this, &BuildProgressDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
}

void BuildProgressDialog::Step(int tilesDone, int tileCount, int placeablesDone, int placeableCount) {
  tilesDone_ = tilesDone;
  tileCount_ = tileCount;
  placeablesDone_ = placeablesDone;
  placeableCount_ = placeableCount;
  QMetaObject::invokeMethod(this, [this] { Show(); }, Qt::QueuedConnection);
  if (also_) also_->Step(tilesDone, tileCount, placeablesDone, placeableCount);
}

void BuildProgressDialog::Show() {
  const int tiles = tilesDone_, tileCount = tileCount_, placeables = placeablesDone_, placeableCount = placeableCount_;
  QString text = tr("Building %1.hak: tile %2 of %3").arg(FromProjectText(hakName_)).arg(tiles).arg(tileCount);
  if (placeableCount > 0) text += tr(", placeable %1 of %2").arg(placeables).arg(placeableCount);
  // With every tile and placeable made, the HAK is written (Cancel still
  // stops that) and then checked.
  if (tiles >= tileCount && placeables >= placeableCount)
    text = tr("Writing %1.hak and checking it…").arg(FromProjectText(hakName_));
  if (StopRequested()) text = tr("Stopping after the current tile…");
  label_->setText(text);
  const int total = std::max(1, tileCount + placeableCount);
  bar_->setRange(0, total);
  bar_->setValue(std::clamp(tiles + placeables, 0, total));
  if (!isVisible()) show();
}

void BuildProgressDialog::reject() {
  if (!stop_.request_stop()) return;
  cancel_->setEnabled(false);
  label_->setText(tr("Stopping after the current tile…"));
}

void BuildProgressDialog::closeEvent(QCloseEvent* event) {
  reject();
  event->ignore();
}

BuildOutcome BuildHakWithProgress(QWidget* owner, BuildContext& context, bool confirmCreate,
                                  std::chrono::milliseconds* workTime) {
  const auto started = std::chrono::steady_clock::now();
  if (context.project.currentTile && context.scene) CommitSceneToTile(*context.project.currentTile, *context.scene);
  GuiThreadShell shell(context.shell);
  GuiThreadShell archiveShell(context.archives.shell);
  const ArchiveSet archives{context.archives.terrain, context.archives.objects, archiveShell};
  BuildProgressDialog dialog(owner, context.project.hakName, context.progress);
  BuildContext threaded{context.project,         context.settings,  archives,           shell, nullptr, &dialog,
                        context.baseTableFolder, context.fileCalls, dialog.StopToken(), context.threads,
                        context.keptBytes};

  BuildOutcome outcome;
  QEventLoop loop;
  std::unique_ptr<QThread> thread(QThread::create([&] { outcome = BuildHak(threaded, confirmCreate); }));
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  thread->start();
  loop.exec();
  thread->wait();
  // The steps still queued for the dialog go with it.
  QCoreApplication::removePostedEvents(&dialog, QEvent::MetaCall);
  dialog.hide();
  if (workTime) {
    const auto took = std::chrono::steady_clock::now() - started - shell.Waited() - archiveShell.Waited();
    *workTime = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(took));
  }
  return outcome;
}

void ShowBuildOutcome(Shell& shell, const BuildOutcome& outcome) {
  const std::string text = HakWrittenText(outcome);
  if (text.empty()) return;
  shell.Message(text, "Create HAK", outcome.problems.Empty() && outcome.warnings.empty() ? MessageIcon::Information : MessageIcon::Warning);
}

}  // namespace kn
