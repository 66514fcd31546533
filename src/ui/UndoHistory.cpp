#include "ui/UndoHistory.h"

#include <QUndoCommand>

#include <utility>

namespace kn {

namespace {

// Steps with a merge key share this command id; mergeWith compares the keys.
constexpr int kMergingId = 1;

class StepCommand : public QUndoCommand {
public:
  StepCommand(Project& project, const std::function<void()>& applied, std::string text, ProjectDelta delta,
              std::uint64_t mergeKey)
      : project_(project), applied_(applied), delta_(std::move(delta)), mergeKey_(mergeKey) {
    setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  }

  int id() const override { return mergeKey_ != 0 ? kMergingId : -1; }

  bool mergeWith(const QUndoCommand* other) override {
    const auto* next = static_cast<const StepCommand*>(other);
    if (next->mergeKey_ != mergeKey_) return false;
    // The records now hold the state after the next step.
    delta_ = Compose(delta_, next->delta_, project_);
    // Steps that end where they began leave nothing to take back.
    setObsolete(delta_.Empty());
    return true;
  }

  void undo() override {
    Apply(project_, delta_, Direction::Undo);
    if (applied_) applied_();
  }

  void redo() override {
    // The first redo is the push: the records already hold the step.
    if (pushed_) {
      pushed_ = false;
      return;
    }
    Apply(project_, delta_, Direction::Redo);
    if (applied_) applied_();
  }

private:
  Project& project_;
  const std::function<void()>& applied_;
  ProjectDelta delta_;
  std::uint64_t mergeKey_;
  bool pushed_ = true;
};

}  // namespace

UndoHistory::UndoHistory(Project& project, std::function<void()> applied)
    : project_(project), applied_(std::move(applied)) {
  // No limit: every step of the session can be taken back.
  stack_.setUndoLimit(0);
}

void UndoHistory::Push(std::string text, ProjectDelta delta, std::uint64_t mergeKey) {
  const int index = stack_.index();
  stack_.push(new StepCommand(project_, applied_, std::move(text), std::move(delta), mergeKey));
  // A step that merged into the one before it is no new step.
  if (stack_.index() > index) {
    ++pushes_;
    if (pushed_) pushed_();
  }
}

}  // namespace kn
