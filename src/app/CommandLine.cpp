#include "app/CommandLine.h"

#include <string_view>

namespace kn {

Command ParseCommandLine(std::span<const char* const> args) {
  Command command;
  if (args.empty()) return command;
  std::string_view first = args.front();
  if (first == "--help" || first == "-h") {
    command.kind = Command::Kind::Help;
    return command;
  }
  if (first == "--version") {
    command.kind = Command::Kind::Version;
    return command;
  }
  command.kind = Command::Kind::Batch;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) command.projectPath += ' ';
    command.projectPath += args[i];
  }
  // Only a command line with text on it is batch mode.
  if (command.projectPath.empty()) command.kind = Command::Kind::Window;
  return command;
}

}  // namespace kn
