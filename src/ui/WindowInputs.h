#pragma once
// What the main window is opened over.

#include <filesystem>
#include <functional>
#include <memory>

#include "preview/PreviewSurface.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

class ResourceArchive;
class Shell;
struct Settings;

struct WindowInputs {
  Settings& settings;
  Project& project;
  SceneList& scene;
  const ResourceArchive& terrain;
  const ResourceArchive& objects;
  Shell& shell;
  // Hosted as child 106; the window owns it from here on.
  std::unique_ptr<PreviewSurface> preview;
  // Writes the settings and releases the project, the scene and the
  // archives; run once when the window closes, before the preview goes.
  std::function<void()> shutdown;
  // Where the recovery copy of unsaved changes is kept (Recovery.h); empty:
  // none is written and none offered.
  std::filesystem::path autosaveFolder;
  // How often, while there are unsaved changes.
  int autosaveSeconds = 60;
  // Where the window keeps its size, place, toolbar and splitters between
  // runs (a QSettings file of its own beside settings.ini); empty: nowhere,
  // and the window opens at its first-start size.
  std::filesystem::path windowStateFile;
};

}  // namespace kn
