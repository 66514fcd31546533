#pragma once
// The project file (.knw): V0.1 read, V0.2 read and written.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

class Shell;

// What the window does when the project is replaced; batch mode passes none.
class ProjectView {
public:
  virtual ~ProjectView() = default;
  // After a successful load: reset the tree to its three groups, insert every
  // tile (tile 0 and tiles with isTerrain under Terrain, the others under
  // Features) and placeable, sort the groups, empty the door choices, clear
  // the node-attach selection (picked and pending node), select the first
  // Terrain child.
  virtual void ProjectLoaded(Project& project) = 0;
  // After NewProject: reset the tree, insert the one new tile under Terrain,
  // select it and redraw the preview.
  virtual void ProjectCreated(Project& project) = 0;
};

enum class LoadResult { Loaded, CannotOpen, Invalid };

// No project comes near this; a larger file is refused before it is read.
inline constexpr std::uint64_t kMaxProjectFileBytes = 256ull << 20;

// The project in the bytes of a project file (either version); none when the
// magic is wrong or a count or dimension does not fit the bytes that follow.
std::optional<Project> DecodeProject(std::span<const std::byte> bytes);
// The same, with the reason and its byte offset when the bytes are refused.
Result<Project> DecodeProjectWithReason(std::span<const std::byte> bytes);

// Whether path can be loaded as far as its file goes: it opens for reading
// at once (a FIFO is not waited on), is a regular file and is no larger than
// kMaxProjectFileBytes. The reason as strerror words it ("No such file or
// directory", "Is a directory"), "not a regular file", or the size.
Status CheckProjectFile(const std::filesystem::path& path);

// The bytes of a project file: checked as by CheckProjectFile, then its first
// bytes for the magic (Invalid without reading the rest), then read whole.
struct LoadedBytes {
  LoadResult result = LoadResult::CannotOpen;
  std::vector<std::byte> bytes;
  Error error;  // when not Loaded
};
LoadedBytes ReadProjectFile(const std::filesystem::path& path);

// What a refused project file is reported as: "Invalid File: tiles.knw: the
// tile count 2147483647 at byte 45 does not fit the 488-byte file".
std::string InvalidFileText(const std::filesystem::path& path, std::string_view reason);

// Reads into a new project and swaps it in only on success: a file that
// cannot be read or is refused leaves `project` untouched. A refused file is
// reported through shell (InvalidFileText / "Error!"); one that cannot be
// opened (also a FIFO, a device or a file too large, refused at once) is not,
// and error gets the reason (as strerror words it). On success the current
// tile and placeable are cleared and the scene list is released.
LoadResult LoadProject(const std::filesystem::path& path, Project& project, SceneList& scene, Shell& shell,
                       ProjectView* view = nullptr, std::string* error = nullptr);

// The V0.2 bytes of the project.
std::vector<std::byte> EncodeProject(const Project& project);
// Writes atomically (the previous file survives a failed write); a failed
// write is reported through shell ("Error", error icon, naming the file).
bool SaveProject(const std::filesystem::path& path, const Project& project, Shell& shell);

// The New command: drops the project and the scene list, resets the header
// fields ("KestrelNWN", "tds10", transition 4) and appends one empty tile.
void NewProject(Project& project, SceneList& scene, ProjectView* view = nullptr);

}  // namespace kn
