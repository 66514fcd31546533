#pragma once
// What the main window is opened over.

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
};

}  // namespace kn
