#pragma once
// Passes everything on to another shell and counts the messages, so that a
// read that reported a fault can be told from one that did not (a cache of
// reads keeps only the clean ones: reading a faulty entry again must report again).

#include "platform/Shell.h"

namespace kn {

class CountingShell final : public Shell {
public:
  explicit CountingShell(Shell& inner) : inner_(inner) {}
  void Message(std::string_view text, std::string_view caption, MessageIcon icon) override {
    ++messages_;
    inner_.Message(text, caption, icon);
  }
  bool AskYesNo(std::string_view text, std::string_view caption) override { return inner_.AskYesNo(text, caption); }
  std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override { return inner_.ChooseOpenFile(choice); }
  std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override { return inner_.ChooseSaveFile(choice); }
  bool CanAskAgain() const override { return inner_.CanAskAgain(); }
  int Messages() const { return messages_; }

private:
  Shell& inner_;
  int messages_ = 0;
};

}  // namespace kn
