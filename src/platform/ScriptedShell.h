#pragma once
// A Shell for tests: answers from a script and records what was shown.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Shell.h"

namespace kn {

class ScriptedShell : public Shell {
public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageIcon icon;
  };

  std::deque<bool> answers;                         // AskYesNo; No once they run out
  std::deque<std::optional<std::string>> files;     // choosers; cancel once they run out
  std::vector<Shown> messages;                      // every Message
  std::vector<Shown> questions;                     // every AskYesNo (icon: warning)
  std::vector<FileChoice> choices;                  // every chooser shown
  std::deque<std::size_t> buttonAnswers;            // Ask; its escape answer once they run out
  std::vector<Shown> asked;                         // every Ask (icon: warning)
  std::vector<std::vector<std::string>> askedButtons;
  bool canAskAgain = true;                          // false: answers as from a pipe

  void Message(std::string_view text, std::string_view caption, MessageIcon icon) override {
    messages.push_back({std::string(text), std::string(caption), icon});
  }
  bool AskYesNo(std::string_view text, std::string_view caption) override {
    questions.push_back({std::string(text), std::string(caption), MessageIcon::Warning});
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::size_t Ask(std::string_view text, std::string_view caption, std::span<const std::string_view> buttons,
                  std::size_t escapeAnswer) override {
    asked.push_back({std::string(text), std::string(caption), MessageIcon::Warning});
    askedButtons.emplace_back(buttons.begin(), buttons.end());
    if (buttonAnswers.empty()) return escapeAnswer;
    std::size_t a = buttonAnswers.front();
    buttonAnswers.pop_front();
    return a;
  }
  std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override { return NextFile(choice); }
  std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override { return NextFile(choice); }
  bool CanAskAgain() const override { return canAskAgain; }
  std::vector<std::string> archivesProblems;        // every ChooseArchivesFolder's problem
  bool saysArchivesProblem = false;                 // true: as the window's welcome dialog
  std::optional<std::string> ChooseArchivesFolder(const FileChoice& choice, std::string_view problem) override {
    archivesProblems.emplace_back(problem);
    return NextFile(choice);
  }
  bool SaysArchivesProblem() const override { return saysArchivesProblem; }

private:
  std::optional<std::string> NextFile(const FileChoice& choice) {
    choices.push_back(choice);
    if (files.empty()) return std::nullopt;
    auto f = files.front();
    files.pop_front();
    return f;
  }
};

}  // namespace kn
