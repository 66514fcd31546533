#pragma once
// The Shell of batch mode: messages go to the error stream as "Caption: text",
// questions and file choices read one line each from the input stream. End of
// input answers No and cancels, so `yes | kestrel-nwn project.knw` builds
// without asking and a run without input never waits. Answers that do not
// come from a terminal are not echoed: the prompt's line is ended after each.

#include <cstddef>
#include <iosfwd>

#include "platform/Shell.h"

namespace kn {

class TerminalShell : public Shell {
public:
  // Where the answers come from: a terminal (a person, who sees what they
  // type and may answer again) or a pipe or file.
  enum class Input { Terminal, Piped };

  // Uses std::cin and std::cerr; a terminal when standard input is one.
  TerminalShell();
  TerminalShell(std::istream& in, std::ostream& err, Input input = Input::Terminal)
      : in_(in), err_(err), input_(input) {}

  void Message(std::string_view text, std::string_view caption, MessageIcon icon) override;
  // Yes only for a line that starts with 'y' or 'Y'.
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  // A path line (relative to the chooser's folder); an empty line or end of input cancels. On a terminal a
  // chooser whose file must exist asks again when the named path does not exist; piped, the path is given
  // back as it is (see CanAskAgain), and the caller says once what is wrong with it.
  std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
  // A path line (the default extension added when it has none); an empty line
  // or end of input cancels. With confirmOverwrite,
  // an existing file is replaced only when the question is answered Yes.
  std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override;
  bool CanAskAgain() const override { return input_ == Input::Terminal && !inputRefused_; }

  // The longest answer line read. A longer one answers No (and cancels a
  // file choice), is said once on the error stream, and ends the reading of
  // answers: every later question gets end of input.
  static constexpr std::size_t kMaxAnswerBytes = 4096;

private:
  std::optional<std::string> ReadLine();
  // Shows the chooser's title, pre-filled name and folder and reads a path;
  // a relative one is taken in the chooser's folder. None cancels.
  std::optional<std::string> AskPath(const FileChoice& choice);

  std::istream& in_;
  std::ostream& err_;
  Input input_;
  bool inputRefused_ = false;
};

}  // namespace kn
