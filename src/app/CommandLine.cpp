#include "app/CommandLine.h"

#include <string_view>

namespace kn {
namespace {

std::string Joined(std::span<const char* const> args) {
  std::string path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) path += ' ';
    path += args[i];
  }
  return path;
}

}  // namespace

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
  if (first == "--open") {
    command.projectPath = Joined(args.subspan(1));
    return command;
  }
  command.projectPath = Joined(args);
  // Only a command line with text on it is batch mode.
  command.kind = command.projectPath.empty() ? Command::Kind::Window : Command::Kind::Batch;
  return command;
}

}  // namespace kn
