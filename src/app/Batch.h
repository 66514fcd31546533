#pragma once
// Batch mode: load the project named on the command line and build its HAK
// without a window.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace kn {

class Shell;

// Exit codes of batch mode.
inline constexpr int kExitBuilt = 0;
inline constexpr int kExitCancelled = 1;       // choosing the archives' folder was cancelled
inline constexpr int kExitNoWindow = 2;        // no project named, and no window in this build
inline constexpr int kExitProjectRefused = 3;  // the project file cannot be opened or is invalid
inline constexpr int kExitNotWritten = 4;      // the build ended without writing the HAK
inline constexpr int kExitIncomplete = 5;      // the HAK was written with something left out

struct BatchOptions {
  std::string projectPath;
  std::filesystem::path settingsFile;
  std::filesystem::path baseTableFolder;  // empty: beside the executable
  bool showProgress = false;              // a progress line on err (a terminal)
};

// Checks that the project file can be opened (before anything is asked),
// starts the program, loads the project, builds the HAK (asking before it
// creates a new one), shuts down. A project that cannot be opened is named
// with the reason ("Error: cannot open x.knw: No such file or directory");
// the line naming the HAK and its size goes to out, and a HAK written with
// something left out is followed by the build's one-line summary of it on
// err ("Built with problems: ..."). Returns the exit code.
int RunBatch(const BatchOptions& options, Shell& shell, std::ostream& out, std::ostream& err);

}  // namespace kn
