#pragma once
// The Shell of batch mode: messages go to the error stream as "Caption: text",
// questions and file choices read one line each from the input stream. End of
// input answers No and cancels, so `yes | kestrel-nwn project.knw` builds
// without asking and a run without input never waits.

#include <iosfwd>

#include "platform/Shell.h"

namespace kn {

class TerminalShell : public Shell {
public:
  // Uses std::cin and std::cerr.
  TerminalShell();
  TerminalShell(std::istream& in, std::ostream& err) : in_(in), err_(err) {}

  void Message(std::string_view text, std::string_view caption, MessageIcon icon) override;
  // Yes only for a line that starts with 'y' or 'Y'.
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  // A path line (relative to the chooser's folder); an empty line or end of input cancels. A chooser whose file
  // must exist asks again when the named path does not exist.
  std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
  // A path line (the default extension added when it has none); an empty line
  // or end of input cancels. With confirmOverwrite,
  // an existing file is replaced only when the question is answered Yes.
  std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override;

private:
  std::optional<std::string> ReadLine();
  // Shows the chooser's title, pre-filled name and folder and reads a path;
  // a relative one is taken in the chooser's folder. None cancels.
  std::optional<std::string> AskPath(const FileChoice& choice);

  std::istream& in_;
  std::ostream& err_;
};

}  // namespace kn
