#pragma once
// Finding the Dungeon Siege archives: terrain.dsres and objects.dsres (full
// mode) or demo.ds (demo mode) in the folder ds_path, asking for the folder
// until they are found.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kn {

class Shell;
struct FileChoice;
struct Settings;

struct ArchiveLocation {
  bool demo = false;
  std::filesystem::path terrain;  // demo mode: the demo archive
  std::filesystem::path objects;  // demo mode: the same path as terrain
};

// The file of the folder whose name equals name ignoring letter case (the
// first in name order when several do); none when there is none.
std::optional<std::filesystem::path> FindFileIgnoringCase(const std::filesystem::path& folder,
                                                          std::string_view name);

// Searches the folder dsPath once: the full pair wins over demo.ds. On
// success dsPath becomes the absolute folder with a trailing '/'.
std::optional<ArchiveLocation> SearchArchives(std::string& dsPath);

// The chooser that asks for the archives' folder.
FileChoice LocateArchivesChoice();

// Searches settings.dsPath, asking through shell with an emptied name until the
// archives are found. Only the folder of the chosen file matters (a chosen
// folder is taken as it is). None when the chooser is cancelled, and when a
// shell that cannot ask again (answers from a pipe) gave an answer that does
// not lead to the archives: that is said in one message naming the archives
// and the place searched.
std::optional<ArchiveLocation> LocateArchives(Settings& settings, Shell& shell);

}  // namespace kn
