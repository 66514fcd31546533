// kestrel-nwn: parses the command line and runs what it asks for.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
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
#include "preview/gl/GlPreviewWidget.h"
#include "preview/gl/GlStartup.h"
#include "project/Recovery.h"
#include "ui/QtShell.h"
#include "ui/WindowProgram.h"

namespace {

// The preview on screen: the OpenGL widget, when a context can be had for
// it; none otherwise (the start then says "DirectX Initialization" and ends
// with 255). A widget whose drawing set-up fails later ends the program the
// same way.
std::unique_ptr<kn::PreviewSurface> MakeScreenPreview(kn::Shell& shell) {
  using namespace kn;
  GlProbe probe = ProbeGlContext();
  if (!probe.ok) {
    std::cerr << "kestrel-nwn: no OpenGL context: " << probe.reason << "\n";
    return nullptr;
  }
  auto widget = std::make_unique<GlPreviewWidget>(nullptr, probe.maxTextureSize);
  widget->SetSetupFailed(
      [&shell](const std::string& reason) { std::exit(ReportNoGlContext(reason, shell, std::cerr)); });
  return widget;
}

// Every 60 s; KESTREL_NWN_AUTOSAVE_SECONDS sets another interval (1 to 3600).
int AutosaveSeconds() {
  const char* text = std::getenv("KESTREL_NWN_AUTOSAVE_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds >= 1 && seconds <= 3600 ? seconds : 60;
}

int RunWindow(int argc, char** argv, const std::string& openProject) {
  using namespace kn;
  if (std::optional<int> noDisplay = CheckDisplay(std::cerr)) return *noDisplay;
  std::optional<DisplayConnectGuard> guard(std::in_place);
  QApplication application(argc, argv);
  guard.reset();
  QtShell shell;
  WindowStart start{DefaultSettingsPath(), openProject, [&shell] { return MakeScreenPreview(shell); },
                    DefaultAutosaveFolder(), AutosaveSeconds()};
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
      return RunWindow(argc, argv, command.projectPath);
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
