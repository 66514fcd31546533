#pragma once
// Progress of a build on a terminal: one line rewritten in place and cleared
// at the end. Anything else written to the terminal meanwhile (messages,
// questions) first clears the line, so that it does not run into it.

#include <iosfwd>
#include <string>

#include "package/BuildHak.h"
#include "platform/Shell.h"

namespace kn {

class ProgressLine : public BuildProgress {
public:
  // hakName is the project's, read at every step: the save chooser may change
  // it while the build runs.
  ProgressLine(std::ostream& out, const std::string& hakName) : out_(out), hakName_(hakName) {}
  ~ProgressLine() override { Clear(); }

  // "\rBuilding tds10.hak: tile 37/120, placeable 0/12", padded over a longer previous line.
  void Step(int tilesDone, int tileCount, int placeablesDone, int placeableCount) override;
  // Blanks the line and returns to its start; nothing when no line is shown.
  void Clear();

private:
  std::ostream& out_;
  const std::string& hakName_;
  std::size_t shown_ = 0;  // length of the line on screen
};

// Passes everything to inner after clearing the progress line.
class ProgressAwareShell : public Shell {
public:
  ProgressAwareShell(Shell& inner, ProgressLine& line) : inner_(inner), line_(line) {}
  void Message(std::string_view text, std::string_view caption, MessageIcon icon) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
  std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override;
  bool CanAskAgain() const override { return inner_.CanAskAgain(); }

private:
  Shell& inner_;
  ProgressLine& line_;
};

}  // namespace kn
