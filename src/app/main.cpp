// kestrel-nwn: parses the command line and runs what it asks for.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <span>

#include "app/Batch.h"
#include "app/CommandLine.h"
#include "app/StandardStreams.h"
#include "app/Usage.h"
#include "platform/Settings.h"
#include "platform/TerminalShell.h"

int main(int argc, char** argv) {
  using namespace kn;
  // Before anything is opened: no file may take the number of a closed standard stream.
  OpenClosedStandardStreams();
  // A program may be started with no arguments at all, not even its name.
  std::span<const char* const> args;
  if (argc > 1) args = std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc) - 1);
  Command command = ParseCommandLine(args);
  switch (command.kind) {
    case Command::Kind::Help:
      std::cout << UsageText();
      return 0;
    case Command::Kind::Version:
      std::cout << VersionText();
      return 0;
    case Command::Kind::Window:
      std::cerr << "kestrel-nwn: the window is not in this build yet; name a project file to build its HAK\n"
                   "(kestrel-nwn --help shows how)\n";
      return kExitNoWindow;
    case Command::Kind::Batch:
      break;
  }
  TerminalShell shell;
  BatchOptions options;
  options.projectPath = command.projectPath;
  options.settingsFile = DefaultSettingsPath();
  options.showProgress = ::isatty(STDERR_FILENO) != 0;  // never into a file or a pipe
  return RunBatch(options, shell, std::cout, std::cerr);
}
