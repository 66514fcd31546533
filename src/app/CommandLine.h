#pragma once
// What the program was asked to do on its command line.

#include <span>
#include <string>

namespace kn {

struct Command {
  enum class Kind { Window, Batch, Help, Version };
  Kind kind = Kind::Window;
  // Batch: the project to build; Window: the project to open in it (empty for none).
  std::string projectPath;
};

// args are the arguments after the program name. "--help" or "--version" as
// the first argument asks for that text (a project of that name is reached as
// "./--help"). "--open" as the first argument opens the window with the
// project named by the arguments after it (none: the plain window, as a
// desktop entry's %f gives without a file). Any other arguments name one
// project file to build. A project's name is its arguments joined by single
// spaces exactly as given.
Command ParseCommandLine(std::span<const char* const> args);

}  // namespace kn
