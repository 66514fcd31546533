#pragma once
// The HAK build: every file of the tileset and the placeables, packed into one HAK.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "package/HakContents.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "project/Scene.h"

namespace kn {

class FileCalls;
class Shell;
struct ArchiveSet;
struct Project;
struct Settings;

// The chooser of a HAK file to write, opened in folder: "Save As", HAK files
// or all files, extension .hak.
FileChoice HakFileChoice(const std::string& folder);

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
  FileCalls* fileCalls = nullptr;        // write, flush and read the build's files (none: the system's)
  // A request to stop: the build looks at it before every tile and
  // placeable and while it writes the HAK, and stops leaving nothing behind.
  std::stop_token stop{};
  // The threads the tiles and placeables are exported on: 0 for
  // $KESTREL_NWN_THREADS when it is a positive number, else one per core;
  // 1 exports them one after the other on the calling thread. The HAK is the
  // same for every count.
  unsigned threads = 0;
  // Bytes of the HAK's files kept in memory until the HAK is written; the
  // rest are staged in a scratch file (HakContents).
  std::size_t keptBytes = HakContents::kDefaultKeptBytes;
  // Bytes of files that the tiles and placeables exported ahead of their
  // turn on the threads may hold in memory; the rest are set aside in a
  // scratch file (SpillFile) until their turn.
  std::size_t aheadBytes = kDefaultAheadBytes;
  static constexpr std::size_t kDefaultAheadBytes = std::size_t{16} << 20;
};

// The threads a build with this context uses (see BuildContext::threads).
unsigned BuildThreads(const BuildContext& context);

// What a build had to leave out of its HAK, and what the HAK's check before
// packing found missing. Each name counts once for its kind.
class BuildProblems {
public:
  enum class Kind {
    NodeNotFound,
    NodeUnreadable,
    TextureNotFound,
    TextureUnreadable,
    AspectNotFound,
    AspectUnreadable,
    ChunkNotInflated,  // named "<entry> chunk <n>"
    ModelMissing,      // named by the .set, not in the HAK
    BitmapMissing,     // named by a model in the HAK, not in it
    CheckError,        // an error the check of the written HAK found, named "rule resource"
  };
  static constexpr std::size_t kKinds = 10;

  void Add(Kind kind, std::string_view name);
  std::size_t Count(Kind kind) const { return names_[Index(kind)].size(); }
  // In the order they were first added.
  const std::vector<std::string>& Names(Kind kind) const { return names_[Index(kind)]; }
  bool Empty() const;
  // One line naming the counts and the first few names of each kind, such as
  // "Built with problems: 12 nodes not found (t_grs01_flr-01, t_grs01_flr-02,
  // t_grs01_flr-03, …), 1 texture not found (b_t_grs01_floor)"; empty when
  // there is none.
  std::string Summary() const;

private:
  static std::size_t Index(Kind kind) { return static_cast<std::size_t>(kind); }
  std::array<std::vector<std::string>, kKinds> names_;
};

struct BuildOutcome {
  bool written = false;
  bool cancelled = false;  // stopped through the context's stop token; nothing was written
  std::filesystem::path hakPath;
  std::uintmax_t hakSize = 0;
  std::size_t resourceCount = 0;  // of a written HAK
  BuildProblems problems;  // of a written HAK: empty when it is complete
  // Lines of the summary about what the HAK holds but may not work well in
  // the game (tiles reaching beyond their square, ground without walkmesh);
  // they do not make the HAK incomplete.
  std::vector<std::string> warnings;
  // The counts of the check of the written HAK, "Checked: 0 errors,
  // 3 warnings — run kn-hak-check for details"; its errors are problems.
  std::string checked;
  // Of a written HAK: SIGTERM, SIGINT and SIGHUP held from the moment it took
  // its place, so that the caller can report it before any of them ends the
  // program (batch mode swallows them: the HAK is written). They come when
  // the last copy of the outcome goes.
  std::shared_ptr<SignalsHeld> signalsHeld;
};

// Builds the project's HAK at settings.hakPath (the home folder when empty) +
// hakName + ".hak", asking through context.shell before it replaces a HAK or,
// with confirmCreate, creates one; a No opens the save chooser, whose choice
// also sets hakPath and hakName. Refuses unsafe project names. The files are
// kept (HakContents) until the HAK is written in one pass into a file
// without a name beside the target, which is renamed over it only when
// complete, so that a build that fails, is declined or is stopped leaves a
// previous HAK as it was. Without a base
// placeables.2da (context.baseTableFolder, else beside the executable, then
// <exe>/../share/kestrel-nwn/) the HAK holds no placeables.2da and the user
// is warned. Every failure is shown through the shell. Any failed write,
// flush or read back of the build's own files ends the build without a HAK,
// the message naming the file and the reason. What could not be found or
// read in the archives is left out and counted in the outcome's problems,
// with what the check before packing finds missing and the errors of the
// check of the written HAK (CheckBuiltHak). While it runs, SIGTERM,
// SIGINT and SIGHUP end the program (128 + the signal) leaving no file of it.
// The tiles and placeables are exported on the context's threads and taken
// in order: the progress, the messages, the problems and the HAK are those
// of one after the other.
BuildOutcome BuildHak(BuildContext& context, bool confirmCreate);

}  // namespace kn
