#pragma once
// The interactive start: the settings, the archives, then the main window
// until it is closed. Built into the program only with the window.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kn {

class PreviewSurface;
class QtShell;
class Shell;

// The exit code when the preview cannot be given a drawing context.
inline constexpr int kExitNoPreview = 255;

struct WindowStart {
  std::filesystem::path settingsFile;
  // Opened once the window is shown, as the Open command opens a chosen file:
  // its whole path becomes cur_path. Empty for none.
  std::string openProject;
  // The preview the window hosts; none when no drawing context can be had.
  std::function<std::unique_ptr<PreviewSurface>()> makePreview;
  // Where the recovery copy of unsaved changes goes, and how often; an empty
  // folder keeps none.
  std::filesystem::path autosaveFolder;
  int autosaveSeconds = 60;
};

// Needs the QApplication. shell asks for the archives' folder while there is
// no window yet; ownerShell (the same object in the program) then gets the
// window as the owner of its boxes. Returns 1 when the archives' chooser is
// cancelled (after a message saying that the window needs the archives;
// nothing written), kExitNoPreview after "DirectX Initialization",
// else the window's exit code (0 after a close, which writes the settings).
int RunInteractive(const WindowStart& start, Shell& shell, QtShell* ownerShell);

}  // namespace kn
