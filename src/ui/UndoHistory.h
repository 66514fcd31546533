#pragma once
// The document's history on Qt's undo stack: each step is a command that
// holds the delta of the records it changed. Pushing a step does not make
// it again (it is already made); undo and redo apply its delta to the
// records and then tell the window, which rebuilds what shows them.

#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <string>

#include "project/Document.h"

namespace kn {

class UndoHistory : public EditHistory {
public:
  // applied runs after every undo and redo of a step (not when one is pushed).
  UndoHistory(Project& project, std::function<void()> applied);

  void Push(std::string text, ProjectDelta delta, std::uint64_t mergeKey) override;

  QUndoStack& Stack() { return stack_; }
  const QUndoStack& Stack() const { return stack_; }
  // The steps pushed since the history was made (merged ones not counted twice).
  std::uint64_t Pushes() const { return pushes_; }
  // Runs after each step pushed that is a step of its own (not merged).
  void SetPushed(std::function<void()> pushed) { pushed_ = std::move(pushed); }

private:
  Project& project_;
  std::function<void()> applied_;
  std::function<void()> pushed_;
  QUndoStack stack_;
  std::uint64_t pushes_ = 0;
};

}  // namespace kn
