#pragma once
// The project file (.knw): V0.1 read, V0.2 read and written.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

class Shell;

// What the window does after a load; batch mode passes none.
class ProjectView {
public:
  virtual ~ProjectView() = default;
  virtual void ProjectLoaded(Project& project) = 0;  // rebuild the tree, select tile 0
};

enum class LoadResult { Loaded, CannotOpen, Invalid };

// Reads into a new project and swaps it in only on success: a file that
// cannot be read or is refused leaves `project` untouched. error gets the
// reason a file could not be opened.
LoadResult LoadProject(const std::filesystem::path& path, Project& project, SceneList& scene, Shell& shell,
                       ProjectView* view = nullptr, std::string* error = nullptr);

std::vector<std::byte> EncodeProject(const Project& project);
// Writes atomically; a failed write is reported through shell.
bool SaveProject(const std::filesystem::path& path, const Project& project, Shell& shell);

void NewProject(Project& project, SceneList& scene, ProjectView* view = nullptr);

}  // namespace kn
