#pragma once
// The HAK build's progress in the window: a modal dialog that follows the
// build's steps. The build runs on the GUI thread; at each step the window
// is repainted, but no user input is handled, so no command can start while
// the build runs.

#include <QPointer>
#include <string>
#include <string_view>

#include "package/BuildHak.h"
#include "platform/Shell.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace kn {

class BuildProgressDialog : public BuildProgress {
public:
  // hakName is the project's, read at every step: the build's save chooser
  // may change it while the build runs. The dialog shows at the first step.
  BuildProgressDialog(QWidget* owner, const std::string& hakName);
  ~BuildProgressDialog() override;
  BuildProgressDialog(const BuildProgressDialog&) = delete;
  BuildProgressDialog& operator=(const BuildProgressDialog&) = delete;

  // "Building tds10.hak: tile 37/120, placeable 0/12" and the bar over tiles and placeables.
  void Step(int tilesDone, int tileCount, int placeablesDone, int placeableCount) override;
  // Takes the dialog down. Input that arrived during the build is dropped
  // first, while the dialog still blocks the other windows.
  void Finish();

  QDialog* Dialog() const { return dialog_; }
  QLabel* Label() const { return label_; }
  QProgressBar* Bar() const { return bar_; }

private:
  const std::string& hakName_;
  QPointer<QDialog> dialog_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

// BuildHak with its progress in a BuildProgressDialog over owner.
BuildOutcome BuildHakWithProgress(QWidget* owner, BuildContext& context, bool confirmCreate);

// The build's summary (what was written, what was left out) in a box.
// Nothing is shown for an empty summary.
void ShowBuildSummary(Shell& shell, std::string_view summary, MessageIcon icon = MessageIcon::Warning);

}  // namespace kn
