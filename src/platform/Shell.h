#pragma once
// What the operations ask of the user. The window implements it with dialogs,
// batch mode with the terminal, tests with a script.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kn {

enum class MessageIcon { Warning, Error, Information };

// One file chooser: the title, filters as (label, pattern) pairs, the default
// extension (without dot), the folder it opens in and the name it is pre-filled with.
struct FileChoice {
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;
  std::string defaultExtension;
  std::string initialFolder;
  std::string initialName;
  bool mustExist = false;         // open: the chosen file must exist
  bool confirmOverwrite = false;  // save: ask before replacing a file
};

class Shell {
public:
  virtual ~Shell() = default;
  // A message box with one OK button.
  virtual void Message(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  // A Yes/No question with the warning icon; true for Yes.
  virtual bool AskYesNo(std::string_view text, std::string_view caption) = 0;
  // A question with buttons of its own, the first the default one, with the
  // warning icon; the index of the button pressed. Escape or closing the box
  // answers escapeAnswer, as does a shell that cannot ask (batch mode).
  virtual std::size_t Ask(std::string_view text, std::string_view caption, std::span<const std::string_view> buttons,
                          std::size_t escapeAnswer) {
    (void)text, (void)caption, (void)buttons;
    return escapeAnswer;
  }
  // A file chooser; none when cancelled.
  virtual std::optional<std::string> ChooseOpenFile(const FileChoice& choice) = 0;
  virtual std::optional<std::string> ChooseSaveFile(const FileChoice& choice) = 0;
  // Whether asking again after an answer that leads nowhere reaches someone
  // who can give another: true for dialogs and a terminal, false for answers
  // read from a pipe or a file, which would give the same answer for ever.
  virtual bool CanAskAgain() const { return true; }
  // Asks for the folder of the game's archives; problem says why the folder
  // before did not do (empty the first time). An answer may name the folder
  // or any file in it. By default the chooser of an existing file, and the
  // problem is not said (the caller says it when it must).
  virtual std::optional<std::string> ChooseArchivesFolder(const FileChoice& choice, std::string_view problem) {
    (void)problem;
    return ChooseOpenFile(choice);
  }
  // Whether ChooseArchivesFolder shows the problem itself.
  virtual bool SaysArchivesProblem() const { return false; }
};

}  // namespace kn
