#include "app/TerminalProgress.h"

#include <ostream>

#include "project/ProjectText.h"

namespace kn {

void ProgressLine::Step(int tilesDone, int tileCount, int placeablesDone, int placeableCount) {
  std::string text = "Building " + ProjectTextToUtf8(hakName_) + ".hak: tile " + std::to_string(tilesDone) + "/" + std::to_string(tileCount) +
                     ", placeable " + std::to_string(placeablesDone) + "/" + std::to_string(placeableCount);
  // Spaces blank what a longer earlier line left behind.
  if (text.size() < shown_) text.append(shown_ - text.size(), ' ');
  out_ << '\r' << text << std::flush;
  shown_ = text.size();
}

void ProgressLine::Clear() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
  shown_ = 0;
}

void ProgressAwareShell::Message(std::string_view text, std::string_view caption, MessageIcon icon) {
  line_.Clear();
  inner_.Message(text, caption, icon);
}

bool ProgressAwareShell::AskYesNo(std::string_view text, std::string_view caption) {
  line_.Clear();
  return inner_.AskYesNo(text, caption);
}

std::optional<std::string> ProgressAwareShell::ChooseOpenFile(const FileChoice& choice) {
  line_.Clear();
  return inner_.ChooseOpenFile(choice);
}

std::optional<std::string> ProgressAwareShell::ChooseSaveFile(const FileChoice& choice) {
  line_.Clear();
  return inner_.ChooseSaveFile(choice);
}

}  // namespace kn
