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

#ifdef KN_WITH_WINDOW
#include <QApplication>

#include "app/WindowStart.h"
#include "preview/PreviewSurface.h"
#include "ui/QtShell.h"
#include "ui/WindowProgram.h"

namespace {

// The preview on screen. The OpenGL widget and its probe for a drawing
// context plug in here, and only here: return the widget when the probe
// finds a context, none when it does not (the start then says "DirectX
// Initialization" and ends with 255).
std::unique_ptr<kn::PreviewSurface> MakeScreenPreview() { return nullptr; }

int RunWindow(int argc, char** argv) {
  using namespace kn;
  if (!DisplayAvailable()) {
    std::cerr << "kestrel-nwn: the window cannot be opened: there is no display (DISPLAY and WAYLAND_DISPLAY are "
                 "not set)\n(kestrel-nwn --help shows how to build a HAK without the window)\n";
    return kExitNoWindow;
  }
  QApplication application(argc, argv);
  QtShell shell;
  WindowStart start{DefaultSettingsPath(), {}, MakeScreenPreview};
  return RunInteractive(start, shell, &shell);
}

}  // namespace
#endif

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
#ifdef KN_WITH_WINDOW
      return RunWindow(argc, argv);
#else
      std::cerr << "kestrel-nwn: the window is not in this build yet; name a project file to build its HAK\n"
                   "(kestrel-nwn --help shows how)\n";
      return kExitNoWindow;
#endif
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
