#pragma once
// The program's state for one run, its start and its end.

#include <filesystem>
#include <memory>

#include "app/OpenArchives.h"
#include "platform/Settings.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

class Shell;

struct Application {
  std::filesystem::path settingsFile;
  Settings settings;
  Project project;  // hakName kStartHakName at program start
  SceneList scene;
  std::unique_ptr<OpenedArchives> archives;
};

// Reads the settings (only when the store exists; "Couldn't Access Registry"
// when it exists but cannot be read), locates the archives, asking through
// shell until they are found, and opens them. An archive that cannot be read
// whole is named once ("Warning: cannot read Terrain.dsres: <reason>") and the
// start goes on. None when the chooser is cancelled (or a piped answer leads
// nowhere): the program then ends with exit code 1 and writes nothing.
std::unique_ptr<Application> StartApplication(const std::filesystem::path& settingsFile, Shell& shell);

// Writes the settings back (when the store cannot be written, says so once:
// "Warning: cannot save settings to <file>: <reason>"), releases the project
// and the scene list and closes the archives. Returns 0.
int ShutdownApplication(Application& app, Shell& shell);

}  // namespace kn
