#include "platform/TerminalShell.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace kn {

namespace fs = std::filesystem;

namespace {

// A file name without extension gets the chooser's default one.
std::string WithDefaultExtension(const std::string& path, const std::string& extension) {
  if (extension.empty() || fs::path(path).has_extension() || path.back() == '/') return path;
  return path + "." + extension;
}

// A relative name is taken in the chooser's folder, as a dialog opened there takes it.
std::string InChosenFolder(const std::string& path, const FileChoice& choice) {
  if (choice.initialFolder.empty() || fs::path(path).is_absolute()) return path;
  return (fs::path(choice.initialFolder) / path).string();
}

}  // namespace

TerminalShell::TerminalShell()
    : TerminalShell(std::cin, std::cerr, ::isatty(STDIN_FILENO) != 0 ? Input::Terminal : Input::Piped) {}

std::optional<std::string> TerminalShell::ReadLine() {
  if (inputRefused_) {
    err_ << std::endl;
    return std::nullopt;
  }
  // Read a character at a time up to the bound: a stream without line ends
  // (/dev/zero) must not grow the answer without end.
  std::string line;
  bool ended = false;
  for (int c; (c = in_.get()) != std::char_traits<char>::eof();) {
    if (c == '\n') {
      ended = true;
      break;
    }
    if (line.size() == kMaxAnswerBytes) {
      // No answer is that long: this one is refused, and nothing more is
      // read, since the rest of it would be taken for the next answers.
      inputRefused_ = true;
      err_ << std::endl << "kestrel-nwn: an answer longer than " << kMaxAnswerBytes
           << " bytes is no answer; no more answers are read" << std::endl;
      return std::nullopt;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!ended && line.empty()) {
    err_ << std::endl;  // end the prompt's line when no answer came
    return std::nullopt;
  }
  // A terminal echoed the answer and its newline; a piped answer is not
  // seen, so the prompt's line is ended here.
  if (input_ == Input::Piped) err_ << std::endl;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void TerminalShell::Message(std::string_view text, std::string_view caption, MessageIcon /*icon*/) {
  err_ << caption << ": " << text << std::endl;
}

bool TerminalShell::AskYesNo(std::string_view text, std::string_view caption) {
  err_ << caption << ": " << text << " [y/N] " << std::flush;
  auto line = ReadLine();
  if (!line) return false;
  return !line->empty() && (line->front() == 'y' || line->front() == 'Y');
}

std::optional<std::string> TerminalShell::AskPath(const FileChoice& choice) {
  err_ << choice.title;
  if (!choice.initialName.empty()) err_ << " [" << choice.initialName << "]";
  if (!choice.initialFolder.empty()) err_ << " [in " << choice.initialFolder << "]";
  err_ << " (empty line cancels): " << std::flush;
  auto line = ReadLine();
  if (!line || line->empty()) return std::nullopt;
  return InChosenFolder(*line, choice);
}

std::optional<std::string> TerminalShell::ChooseOpenFile(const FileChoice& choice) {
  for (;;) {
    auto line = AskPath(choice);
    if (!line) return std::nullopt;
    std::error_code ec;
    if (!choice.mustExist || fs::exists(*line, ec)) return line;
    // As a dialog does, a name typed without extension also finds the file with the default one.
    std::string withExtension = WithDefaultExtension(*line, choice.defaultExtension);
    if (withExtension != *line && fs::exists(withExtension, ec)) return withExtension;
    // The same answer would come again: the caller judges it.
    if (!CanAskAgain()) return line;
    err_ << *line << ": no such file" << std::endl;
  }
}

std::optional<std::string> TerminalShell::ChooseSaveFile(const FileChoice& choice) {
  for (;;) {
    auto line = AskPath(choice);
    if (!line) return std::nullopt;
    std::string path = WithDefaultExtension(*line, choice.defaultExtension);
    std::error_code ec;
    if (!choice.confirmOverwrite || !fs::exists(path, ec)) return path;
    if (AskYesNo(path + " already exists. Do you want to replace it?", "Confirm Save As")) return path;
  }
}

}  // namespace kn
