#pragma once
// What the program was asked to do on its command line.

#include <span>
#include <string>

namespace kn {

struct Command {
  enum class Kind { Window, Batch, Help, Version };
  Kind kind = Kind::Window;
  std::string projectPath;  // Batch: the arguments joined by single spaces
};

// args are the arguments after the program name. "--help" or "--version" as
// the first argument asks for that text (a project of that name is reached as
// "./--help"); any other arguments name one project file, joined by single
// spaces exactly as given.
Command ParseCommandLine(std::span<const char* const> args);

}  // namespace kn
