#pragma once
// Recovery copies: while a project has unsaved changes, the window writes a
// copy of it into the autosave folder, with the path of the file it belongs
// to. A clean save, Discard or a normal end removes it; a copy found at the
// next start whose program is no longer running is what a crash left.
//
// Each running program has its own pair of files, named by its process id:
// <pid>.knw (the project file's bytes, as a save writes them) and <pid>.path
// (the original file's path, one line; empty for a project never saved).
// Both are written atomically, the path first.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "project/Project.h"

namespace kn {

// ${XDG_STATE_HOME:-$HOME/.local/state}/kestrel-nwn/autosave
std::filesystem::path DefaultAutosaveFolder();

struct RecoveryCopy {
  int pid = 0;
  std::filesystem::path project;       // <pid>.knw
  std::filesystem::path originalFile;  // what <pid>.path names; empty: never saved
  std::filesystem::file_time_type written{};
};

// Writes the copy of the program with process id pid (creating the folder).
Status WriteRecoveryCopy(const std::filesystem::path& folder, int pid, const Project& project,
                         const std::filesystem::path& originalFile);
// Removes that program's copy; nothing when there is none.
void RemoveRecoveryCopy(const std::filesystem::path& folder, int pid);
// The copies of programs that are no longer running (not ownPid), newest first.
std::vector<RecoveryCopy> LeftRecoveryCopies(const std::filesystem::path& folder, int ownPid);
// "14:02" of a copy's time, in local time.
std::string RecoveryTimeText(std::filesystem::file_time_type written);

}  // namespace kn
