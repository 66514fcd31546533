#pragma once
// Batch mode: load the project named on the command line and build its HAK
// without a window.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace kn {

class BuildProgress;
class Shell;

struct BatchOptions {
  std::string projectPath;
  std::filesystem::path settingsFile;
  std::filesystem::path baseTableFolder;  // empty: beside the executable
  BuildProgress* progress = nullptr;      // none: no progress is shown
};

// Starts the program, loads the project, builds the HAK (asking before it
// creates a new one), shuts down. Returns the exit code.
int RunBatch(const BatchOptions& options, Shell& shell, std::ostream& out);

}  // namespace kn
