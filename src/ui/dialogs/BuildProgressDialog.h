#pragma once
// The HAK build in the window. It runs on a thread of its own, so that the
// window repaints and the progress moves while it works; its questions and
// messages are asked on the GUI thread, before the work starts (where the
// HAK goes) or as they come up. A modal dialog shows the tiles done out of
// all and offers Cancel, which stops the build after the tile it is on:
// nothing is left behind and a previous HAK stays as it was.

#include <QDialog>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

#include "package/BuildHak.h"
#include "platform/Shell.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace kn {

// A Shell for another thread: every call is made on the GUI thread, on
// target, and waited for. From the GUI thread itself the call goes straight through.
// The time the calls took (the person answering a box) is counted.
class GuiThreadShell : public Shell {
public:
  explicit GuiThreadShell(Shell& target) : target_(target) {}
  void Message(std::string_view text, std::string_view caption, MessageIcon icon) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::size_t Ask(std::string_view text, std::string_view caption, std::span<const std::string_view> buttons,
                  std::size_t escapeAnswer) override;
  std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
  std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override;
  bool CanAskAgain() const override { return target_.CanAskAgain(); }

  // The time spent in the calls so far, from any thread.
  std::chrono::nanoseconds Waited() const { return std::chrono::nanoseconds(waited_.load()); }

private:
  template <typename F>
  auto Timed(F&& call);

  Shell& target_;
  std::atomic<std::int64_t> waited_{0};
};

class BuildProgressDialog : public QDialog, public BuildProgress {
  Q_OBJECT
public:
  // hakName is the project's, read at every step on the GUI thread: the
  // build's save chooser may change it before the work starts. Each step is
  // also passed on to also (on the build's thread), when given.
  BuildProgressDialog(QWidget* owner, const std::string& hakName, BuildProgress* also = nullptr);

  // Called on the build's thread: the dialog shows the step soon after, and
  // appears with the first one.
  void Step(int tilesDone, int tileCount, int placeablesDone, int placeableCount) override;
  // What Cancel asks for; the build looks at it before every tile.
  std::stop_token StopToken() const { return stop_.get_token(); }
  bool StopRequested() const { return stop_.stop_requested(); }

  QLabel* Label() const { return label_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

  // Cancel, Escape and the close button: the build stops after its tile.
  void reject() override;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void Show();

  const std::string& hakName_;
  BuildProgress* also_;
  std::atomic<int> tilesDone_{0}, tileCount_{0}, placeablesDone_{0}, placeableCount_{0};
  std::stop_source stop_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

// BuildHak on a thread of its own under a BuildProgressDialog over owner;
// returns once the build has ended, with its outcome (cancelled after Cancel).
// context.scene, when given, is committed on the calling thread first.
// workTime, when given, receives how long the build took without the time
// its questions and messages waited for an answer.
BuildOutcome BuildHakWithProgress(QWidget* owner, BuildContext& context, bool confirmCreate,
                                  std::chrono::milliseconds* workTime = nullptr);

// What the build wrote, and what had to be left out, in a box: the
// information icon for a complete HAK, the warning icon when something was
// left out or may not work well. Nothing is shown when no HAK was written.
void ShowBuildOutcome(Shell& shell, const BuildOutcome& outcome);

}  // namespace kn
