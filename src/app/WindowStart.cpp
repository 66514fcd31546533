#include "app/WindowStart.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/Application.h"
#include "app/Batch.h"
#include "platform/Shell.h"
#include "preview/PreviewSurface.h"
#include "ui/WindowProgram.h"

namespace kn {

int RunInteractive(const WindowStart& start, Shell& shell, QtShell* ownerShell) {
  std::unique_ptr<Application> app = StartApplication(start.settingsFile, shell);
  if (!app) {
    shell.Message("Kestrel NWN cannot work without the archives of Dungeon Siege, so it ends now. Start it again "
                  "and choose the folder that holds Terrain.dsres and Objects.dsres, or Demo.ds of the demo.",
                  "Kestrel NWN", MessageIcon::Information);
    return kExitCancelled;
  }

  std::unique_ptr<PreviewSurface> preview = start.makePreview ? start.makePreview() : nullptr;
  if (!preview) {
    // As when the device could not be made: the program ends without its window.
    shell.Message("DirectX Initialization", "Error", MessageIcon::Error);
    return kExitNoPreview;
  }
  ArchiveSet archives = app->archives->Set(shell);
  Application& state = *app;
  std::string openProject;
  if (!start.openProject.empty()) {
    // As the Open command: the path becomes cur_path (the choosers' folder
    // from now on), whole, since the settings outlive the working folder.
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(start.openProject, ec);
    openProject = ec ? start.openProject : absolute.lexically_normal().string();
    state.settings.curPath = openProject;
  }
  WindowInputs inputs{state.settings, state.project,    state.scene, archives.terrain, archives.objects,
                      shell,          std::move(preview), [&state, &shell] { ShutdownApplication(state, shell); },
                      start.autosaveFolder, start.autosaveSeconds,
                      // Beside settings.ini, which keeps its three lines.
                      start.settingsFile.parent_path() / "window.ini"};
  return RunMainWindow(std::move(inputs), ownerShell, openProject);
}

}  // namespace kn
