#pragma once
// The HAK build: every file of the tileset and the placeables, packed into one HAK.

#include <cstdint>
#include <filesystem>
#include <string>

#include "project/Scene.h"

namespace kn {

class Shell;
struct ArchiveSet;
struct Project;
struct Settings;

// Told how far the build is; the terminal shows it, the window may too.
class BuildProgress {
public:
  virtual ~BuildProgress() = default;
  virtual void Step(int tilesDone, int tileCount, int placeablesDone, int placeableCount) = 0;
};

struct BuildContext {
  Project& project;
  Settings& settings;
  const ArchiveSet& archives;
  Shell& shell;
  SceneList* scene = nullptr;  // the current scene list, committed into currentTile first
  BuildProgress* progress = nullptr;
  std::filesystem::path baseTableFolder;  // where placeables.2da is looked for (empty: beside the executable)
};

struct BuildOutcome {
  bool written = false;
  std::filesystem::path hakPath;
  std::uintmax_t hakSize = 0;
};

// Builds the project's HAK at settings.hakPath (the home folder when empty) +
// hakName + ".hak", asking through context.shell before it replaces a HAK or,
// with confirmCreate, creates one; a No opens the save chooser, whose choice
// also sets hakPath and hakName. Refuses unsafe project names. The files are
// written into a fresh private folder, packed into a temporary file beside
// the target and renamed over it only when complete, so that a build that
// fails or is declined leaves a previous HAK as it was. Without a base
// placeables.2da (context.baseTableFolder, else beside the executable, then
// <exe>/../share/kestrel-nwn/) the HAK holds no placeables.2da and the user
// is warned. Every failure is shown through the shell.
BuildOutcome BuildHak(BuildContext& context, bool confirmCreate);

}  // namespace kn
