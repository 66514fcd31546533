#include "ui/dialogs/BuildProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "export/TextWriter.h"
#include "project/Project.h"

namespace kn {

namespace {

// Neither Escape nor the window's close button ends it: the build cannot be stopped halfway.
class ProgressWindow : public QDialog {
public:
  explicit ProgressWindow(QWidget* owner)
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}
  void reject() override {}

protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

BuildProgressDialog::BuildProgressDialog(QWidget* owner, const std::string& hakName) : hakName_(hakName) {
  auto* dialog = new ProgressWindow(owner);
  dialog->setWindowTitle(QStringLiteral("Create HAK"));
  dialog->setWindowModality(Qt::ApplicationModal);
  label_ = new QLabel(dialog);
  bar_ = new QProgressBar(dialog);
  bar_->setMinimumWidth(320);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  dialog_ = dialog;
}

BuildProgressDialog::~BuildProgressDialog() {
  Finish();
  delete dialog_.data();
}

void BuildProgressDialog::Step(int tilesDone, int tileCount, int placeablesDone, int placeableCount) {
  if (!dialog_) return;
  TextWriter text;
  text.Text("Building ").Text(hakName_).Text(".hak: tile ").Int(tilesDone).Char('/').Int(tileCount);
  text.Text(", placeable ").Int(placeablesDone).Char('/').Int(placeableCount);
  label_->setText(QString::fromLatin1(text.Str().data(), static_cast<qsizetype>(text.Size())));
  const int total = std::max(1, tileCount + placeableCount);
  bar_->setRange(0, total);
  bar_->setValue(std::clamp(tilesDone + placeablesDone, 0, total));
  if (!dialog_->isVisible()) dialog_->show();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BuildProgressDialog::Finish() {
  if (!dialog_ || !dialog_->isVisible()) return;
  // Input held back during the build reaches the blocked windows now, which drop it.
  QCoreApplication::processEvents();
  dialog_->hide();
}

BuildOutcome BuildHakWithProgress(QWidget* owner, BuildContext& context, bool confirmCreate) {
  BuildProgressDialog dialog(owner, context.project.hakName);
  BuildProgress* const before = context.progress;
  context.progress = &dialog;
  BuildOutcome outcome = BuildHak(context, confirmCreate);
  context.progress = before;
  dialog.Finish();
  return outcome;
}

void ShowBuildSummary(Shell& shell, std::string_view summary, MessageIcon icon) {
  if (summary.empty()) return;
  shell.Message(summary, "Create HAK", icon);
}

}  // namespace kn
