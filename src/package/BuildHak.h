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

BuildOutcome BuildHak(BuildContext& context, bool confirmCreate);

}  // namespace kn
