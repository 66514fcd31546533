#include "package/BuildHak.h"

#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_set>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/ExportRecorder.h"
#include "dsres/ExportRun.h"
#include "dsres/PreparedTextures.h"
#include "dsres/TextureResRef.h"
#include "export/PlaceableModel.h"
#include "export/TextWriter.h"
#include "export/TileModels.h"
#include "package/BuiltHakCheck.h"
#include "package/Gff.h"
#include "package/HakContents.h"
#include "package/HakWriter.h"
#include "package/Palettes.h"
#include "package/PlaceablesTable.h"
#include "package/ResourceNameClash.h"
#include "package/ResourceNames.h"
#include "package/TilesetFile.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "platform/InOrder.h"
#include "platform/Shell.h"
#include "project/Project.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSaveCaption = "Save";
constexpr std::size_t kHakNameLimit = 32;

// format with its first "%s" replaced by value (a format without one is kept as it is).
std::string Formatted(std::string_view format, std::string_view value) {
  std::string out(format);
  if (std::size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// hak_path cut just after its last '/' (looked for from the end back to the
// second character; without one only the first character is kept).
std::string HakFolderText(const std::string& hakPath) {
  for (std::size_t i = hakPath.size(); i-- > 1;) {
    if (hakPath[i] == '/') return hakPath.substr(0, i + 1);
  }
  return hakPath.substr(0, 1);
}

// $HOME with a '/' at its end; "/" without one.
std::string HomeFolderText() {
  std::string folder = HomeFolder();
  if (folder.empty()) folder = "/";
  if (folder.back() != '/') folder += '/';
  return folder;
}

void ShowError(Shell& shell, std::string_view what, const fs::path& path, std::string_view reason) {
  shell.Message(std::string(what) + " " + path.string() + ": " + std::string(reason), "Error", MessageIcon::Error);
}

FileCalls& Calls(const BuildContext& context) { return context.fileCalls ? *context.fileCalls : SystemFileCalls(); }

}  // namespace

unsigned BuildThreads(const BuildContext& context) {
  constexpr unsigned kMostThreads = 256;
  if (context.threads > 0) return std::min(context.threads, kMostThreads);
  if (const char* text = std::getenv("KESTREL_NWN_THREADS"); text && *text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul takes " -3" for a huge number: no minus sign anywhere.
    if (*end == '\0' && value > 0 && std::strchr(text, '-') == nullptr)
      return static_cast<unsigned>(std::min<unsigned long>(value, kMostThreads));
  }
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

FileChoice HakFileChoice(const std::string& folder) {
  FileChoice choice;
  choice.title = "Save As";
  choice.filters = {{"NWN Hak Pak (*.hak)", "*.hak"}, {"All Files (*.*)", "*.*"}};
  choice.defaultExtension = "hak";
  choice.initialFolder = folder;
  return choice;
}

namespace {

// Settles where the HAK goes, asking through the shell as needed, and makes
// its pending file. None when the build is not to go on.
std::optional<fs::path> SettleHakPath(BuildContext& context, bool confirmCreate, PendingFile& pending) {
  Settings& settings = context.settings;
  Project& project = context.project;
  Shell& shell = context.shell;
  if (settings.hakPath.empty()) settings.hakPath = HomeFolderText();

  fs::path hakPath = HakFolderText(settings.hakPath) + project.hakName + ".hak";
  std::error_code ec;
  bool chooseAnother = false;
  if (fs::exists(fs::symlink_status(hakPath, ec))) {
    if (!shell.AskYesNo(Formatted("%s exists.\r\nDo you want to replace it?", hakPath.string()), kSaveCaption)) {
      chooseAnother = true;
    } else if (Status made = pending.Create(hakPath, Calls(context)); !made) {
      // As when the question is answered No, the user may choose another file.
      ShowError(shell, "Cannot create", hakPath, made.error().Text());
      chooseAnother = true;
    }
  } else if (confirmCreate && !shell.AskYesNo(Formatted("Create %s?", hakPath.string()), kSaveCaption)) {
    chooseAnother = true;  // nothing was made yet, so nothing is left behind
  } else if (Status made = pending.Create(hakPath, Calls(context)); !made) {
    ShowError(shell, "Cannot create", hakPath, made.error().Text());
    chooseAnother = true;
  }
  if (!chooseAnother) return hakPath;

  FileChoice choice = HakFileChoice(settings.hakPath);
  choice.initialName = hakPath.filename().string();
  choice.confirmOverwrite = true;
  auto chosen = shell.ChooseSaveFile(choice);
  if (!chosen || chosen->empty()) return std::nullopt;

  // A name typed without a folder is taken in the current folder, so that
  // hak_path always names a real folder.
  fs::path chosenPath = fs::absolute(fs::path(*chosen), ec);
  if (ec) chosenPath = fs::path(*chosen);
  if (Status made = pending.Create(chosenPath, Calls(context)); !made) {
    ShowError(shell, "Cannot create", chosenPath, made.error().Text());
    return std::nullopt;
  }
  std::string folder = chosenPath.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  settings.hakPath = folder;
  std::string name = chosenPath.filename().string();
  project.hakName = name.substr(0, std::min(name.find('.'), kHakNameLimit));
  return chosenPath;
}

std::optional<std::string> ReadBaseTable(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// The folders a base placeables.2da is looked for in, in order.
std::vector<fs::path> BaseTableFolders(const BuildContext& context) {
  if (!context.baseTableFolder.empty()) return {context.baseTableFolder};
  fs::path exe = ExecutableFolder();
  return {exe, (exe / ".." / "share" / "kestrel-nwn").lexically_normal()};
}

void WritePlaceablesTable(BuildContext& context, HakContents& files) {
  std::vector<fs::path> searched = BaseTableFolders(context);
  std::optional<std::string> base;
  for (const fs::path& place : searched) {
    base = ReadBaseTable(place / "placeables.2da");
    if (base) break;
  }
  auto table = PlaceablesTable(base, context.project);
  if (!table) {
    std::string text = "No usable (non-empty) base placeables.2da was found in ";
    for (std::size_t i = 0; i < searched.size(); ++i) {
      if (i > 0) text += i + 1 == searched.size() ? " or " : ", ";
      text += searched[i].string();
    }
    text += ", so the HAK holds no placeables.2da and its placeables cannot be chosen in the game. "
            "Copy the game's placeables.2da into " +
            searched.front().string() + " and build again.";
    context.shell.Message(text, "Warning", MessageIcon::Warning);
    return;
  }
  (void)files.Write("placeables.2da", *table);  // a failure is kept by the store
}

void Report(BuildProgress* progress, int tiles, int tileCount, int placeables, int placeableCount) {
  if (progress) progress->Step(tiles, tileCount, placeables, placeableCount);
}

// Shows what the reads of the build could not do as a read without a log
// would, and counts it.
class BuildLog final : public ShellReadLog {
public:
  BuildLog(Shell& shell, BuildProblems& problems) : ShellReadLog(shell), problems_(problems) {}
  void InflateFailed(const Damaged& damaged) override {
    // One message for each damaged entry, however often the build reads it
    // (a node placed in many tiles).
    if (told_.insert(damaged.where + (damaged.kind == Kind::Texture ? " texture" : "")).second)
      ShellReadLog::InflateFailed(damaged);
    // A damaged texture is left out and counted as unreadable by its export.
    if (damaged.kind == Kind::Texture) return;
    for (const InflateFault& fault : damaged.faults)
      problems_.Add(BuildProblems::Kind::ChunkNotInflated,
                    std::string(damaged.entry) + " chunk " + std::to_string(fault.chunk));
  }
  void NotFound(Kind kind, std::string_view name) override {
    using P = BuildProblems::Kind;
    problems_.Add(kind == Kind::Node ? P::NodeNotFound : kind == Kind::Texture ? P::TextureNotFound : P::AspectNotFound,
                  name);
  }
  void Unreadable(Kind kind, std::string_view name) override {
    using P = BuildProblems::Kind;
    problems_.Add(
        kind == Kind::Node ? P::NodeUnreadable : kind == Kind::Texture ? P::TextureUnreadable : P::AspectUnreadable,
        name);
  }

private:
  BuildProblems& problems_;
  std::unordered_set<std::string> told_;
};

// The names that follow each occurrence of key up to the line's end.
std::vector<std::string_view> Named(std::string_view text, std::string_view key) {
  std::vector<std::string_view> names;
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
    at += key.size();
    const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    names.push_back(text.substr(at, end - at));
    at = end;
  }
  return names;
}

// The HAK's check before packing: every model the tileset file names, and
// every bitmap a model among the files names, is there. Reads the models
// back, so a store that cannot give its bytes back fails here.
void CheckContents(HakContents& files, std::string_view tileset, BuildProblems& problems) {
  for (std::string_view model : Named(tileset, "\r\nModel="))
    if (!files.Holds(std::string(model) + ".mdl")) problems.Add(BuildProblems::Kind::ModelMissing, model);
  // Each bitmap is looked for once, however many models name it.
  std::unordered_set<std::string> looked;
  for (std::string_view name : files.Names()) {
    if (!name.ends_with(".mdl")) continue;
    Result<std::string> text = files.Text(name);
    if (!text) return;  // kept by the store
    for (std::string_view bitmap : Named(*text, "\n  bitmap ")) {
      // A group without a texture names none; that texture is counted already.
      if (bitmap.empty() || bitmap == "NULL" || !looked.emplace(bitmap).second) continue;
      if (!files.Holds(std::string(bitmap) + ".tga")) problems.Add(BuildProblems::Kind::BitmapMissing, bitmap);
    }
  }
}

// A tile's grid as the export of its models sets it.
void TakeGrid(Tile& tile, Tile&& exported) {
  tile.columns = exported.columns;
  tile.rows = exported.rows;
  tile.originColumn = exported.originColumn;
  tile.originRow = exported.originRow;
  tile.heights = std::move(exported.heights);
}

// The build's units, tiles first, then placeables, each exported by one
// function into a run: the build's own, or a recording one on a thread of
// the pool.
class BuildUnits {
public:
  BuildUnits(BuildContext& context, std::shared_ptr<SpillFile> spill) : context_(context), spill_(std::move(spill)) {}

  std::size_t Tiles() const { return context_.project.tiles.size(); }
  std::size_t Count() const { return Tiles() + context_.project.placeables.size(); }

  // Exports unit i into run; a tile's grid is set on tile, which is the
  // project's own or a copy of it.
  void Export(std::size_t i, ExportRun& run, Tile* tile) {
    run.prepared = &minimapTextures_;
    const std::string prefix = LowerResRef(context_.project.prefix);
    TextWriter name;
    if (i < Tiles()) {
      name.Text(prefix).Text("_").Int(static_cast<std::int64_t>(i));
      WriteTileModels(*tile, run, name.Str(), context_.archives, &nodes_);
    } else {
      const std::size_t p = i - Tiles();
      name.Text(prefix).Text("_i").Int(static_cast<std::int64_t>(p));
      WritePlaceableModel(*context_.project.placeables[p], run, name.Str(), context_.archives);
    }
  }

  // A unit exported on a thread of the pool: what it recorded, the grid it
  // set on its copy of the tile and what its cells noticed.
  struct Recorded {
    std::unique_ptr<ExportRecorder> recorder;
    std::unique_ptr<Tile> tile;
    std::vector<CellNotice> notices;
  };
  Recorded Record(std::size_t i, InOrderHold& hold) {
    Recorded unit{std::make_unique<ExportRecorder>(claims_, i, &hold, spill_.get()), nullptr, {}};
    if (i < Tiles()) unit.tile = std::make_unique<Tile>(*context_.project.tiles[i]);
    ExportRun run{*unit.recorder, *unit.recorder, {}, {}, unit.recorder.get()};
    Export(i, run, unit.tile.get());
    unit.notices = std::move(run.notices);
    return unit;
  }
  // Takes a recorded unit into the build's run as if it had been exported
  // into it; false when one of its writes failed.
  bool Take(std::size_t i, Recorded& unit, ExportRun& run) {
    const bool replayed = unit.recorder->Replay(run);
    if (replayed) run.notices.insert(run.notices.end(), unit.notices.begin(), unit.notices.end());
    if (unit.tile) TakeGrid(*context_.project.tiles[i], std::move(*unit.tile));
    return replayed;
  }

private:
  BuildContext& context_;
  // Where the files of units made ahead go beyond what they may hold in memory.
  std::shared_ptr<SpillFile> spill_;
  // A node placed many times is read and parsed once; the meshes go with the units.
  NodeMeshMemo nodes_;
  TextureClaims claims_;
  // Each node texture prepared once for the minimaps of every tile.
  PreparedTextures minimapTextures_;
};

}  // namespace

void BuildProblems::Add(Kind kind, std::string_view name) {
  std::vector<std::string>& names = names_[Index(kind)];
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

bool BuildProblems::Empty() const {
  return std::all_of(names_.begin(), names_.end(), [](const auto& names) { return names.empty(); });
}

std::string BuildProblems::Summary() const {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, kKinds> kWhat = {{
      {"node not found", "nodes not found"},
      {"node unreadable", "nodes unreadable"},
      {"texture not found", "textures not found"},
      {"texture unreadable", "textures unreadable"},
      {"placeable aspect not found", "placeable aspects not found"},
      {"placeable aspect unreadable", "placeable aspects unreadable"},
      {"chunk failed to inflate", "chunks failed to inflate"},
      {"model named by the .set missing", "models named by the .set missing"},
      {"bitmap named by a model missing", "bitmaps named by a model missing"},
      {"error found by the check", "errors found by the check"},
  }};
  constexpr std::size_t kNamesShown = 3;
  TextWriter text;
  for (std::size_t k = 0; k < kKinds; ++k) {
    const std::vector<std::string>& names = names_[k];
    if (names.empty()) continue;
    text.Text(text.Str().empty() ? "Built with problems: " : ", ");
    text.Int(static_cast<std::int64_t>(names.size())).Text(" ");
    text.Text(names.size() == 1 ? kWhat[k].first : kWhat[k].second).Text(" (");
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) text.Text(i > 0 ? ", " : "").Text(names[i]);
    if (names.size() > kNamesShown) text.Text(", \u2026");
    text.Text(")");
  }
  return text.Str();
}

BuildOutcome BuildHak(BuildContext& context, bool confirmCreate) {
  Project& project = context.project;
  Shell& shell = context.shell;
  if (auto problem = ProjectNameProblem(project)) {
    shell.Message(*problem, "Error!", MessageIcon::Warning);
    return {};
  }

  // From here until the HAK is in place, these signals leave nothing behind.
  InterruptCleanup cleanup;
  PendingFile pending;
  auto hakPath = SettleHakPath(context, confirmCreate, pending);
  if (!hakPath) return {};

  // The files are kept until the HAK is written in one pass (HakContents).
  // The run also remembers the textures already written, so that a texture
  // shared by many nodes, tiles and placeables is read and written once.
  FileCalls& calls = Calls(context);
  HakContents files(TempFilesFolder(), context.keptBytes, calls);

  if (project.currentTile && context.scene) CommitSceneToTile(*project.currentTile, *context.scene);

  BuildOutcome outcome;
  BuildLog log(context.archives.shell, outcome.problems);  // where reads have always shown their faults
  ExportRun run{files, log, {}};
  // The prefix names every resource: in lower case, as NWN keeps them.
  const std::string prefix = LowerResRef(project.prefix);
  (void)files.Write(prefix + ".ini", "0 " + project.prefix + "_dtype00");  // every failure is kept by the store

  BuildUnits units(context, SpillFile::Create(TempFilesFolder(), calls));
  const std::size_t tiles = units.Tiles();
  const int tileCount = static_cast<int>(tiles);
  const int placeableCount = static_cast<int>(project.placeables.size());
  std::string tileset;
  // Between the tiles and the placeables: the files made from every tile's grid.
  auto writeTileset = [&] {
    tileset = TilesetText(project);
    (void)files.Write(prefix + ".set", tileset);
    (void)files.Write(prefix + "pal.itp", EncodeGff(*TilePaletteTree(prefix)));
    (void)files.Write(prefix + "palstd.itp", EncodeGff(*StandardPaletteTree(project)));
  };
  // Before unit i is taken: false when the build is not to go on.
  auto before = [&](std::size_t i) {
    if (i == tiles) writeTileset();
    return bool(files.Health());
  };
  auto after = [&](std::size_t i) {
    const int done = static_cast<int>(i) + 1;
    if (i < tiles)
      Report(context.progress, done, tileCount, 0, placeableCount);
    else
      Report(context.progress, tileCount, tileCount, done - tileCount, placeableCount);
  };

  const unsigned threads = BuildThreads(context);
  Report(context.progress, 0, tileCount, 0, placeableCount);
  bool whole = true;
  if (threads <= 1) {
    for (std::size_t i = 0; i < units.Count() && whole; ++i) {
      if (context.stop.stop_requested()) {
        whole = false;
      } else if (!before(i)) {
        break;
      } else {
        units.Export(i, run, i < tiles ? project.tiles[i].get() : nullptr);
        after(i);
      }
    }
  } else {
    whole = MakeInOrder<BuildUnits::Recorded>(
        units.Count(), threads, context.stop, [&](std::size_t i, InOrderHold& hold) { return units.Record(i, hold); },
        [&](std::size_t i, BuildUnits::Recorded unit) {
          if (!before(i)) return false;
          const bool taken = units.Take(i, unit, run);
          after(i);
          return taken;
        },
        threads + 2, context.aheadBytes);
    // A unit that stopped at a failed write ends the build as the failure does.
    if (!whole && !context.stop.stop_requested()) whole = true;
  }
  if (!whole) {
    outcome = {};
    outcome.cancelled = true;
    return outcome;
  }
  if (files.Health() && units.Count() == tiles) writeTileset();

  if (files.Health()) WritePlaceablesTable(context, files);
  if (files.Health()) CheckContents(files, tileset, outcome.problems);
  outcome.warnings = NoticeLines(run.notices);
  if (!files.Health()) {
    shell.Message("Cannot write " + files.Health().error().Text(), "Error", MessageIcon::Error);
    return {};
  }
  if (auto clash = ResourceNameClash(files.Names(), run.textures)) {
    shell.Message(*clash, "Error", MessageIcon::Error);
    return {};
  }

  outcome.resourceCount = files.Names().size();
  if (Status packed = files.WriteHak(pending.Fd(), calls, threads, context.stop); !packed) {
    if (context.stop.stop_requested()) {
      outcome = {};
      outcome.cancelled = true;
      return outcome;
    }
    ShowError(shell, "Cannot write", *hakPath, packed.error().Text());
    return {};
  }
  files.Release();  // before the check of the HAK, which reads it back
#ifdef __GLIBC__
  // What the export's threads let go is given back to the system before the
  // check's threads take their own, rather than kept by the C library.
  ::malloc_trim(0);
#endif
  struct stat info {};
  outcome.hakSize = ::fstat(pending.Fd(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
  // From the rename on, the HAK is in place: no termination signal may end
  // the program before the caller has said so. One that comes while the
  // commit fails ends it as before, when the hold goes.
  auto held = std::make_shared<SignalsHeld>();
  // The HAK is checked, through a file of its own, while the commit waits
  // for its bytes to reach the disk and gives it its name; a check of a HAK
  // whose commit fails is let go.
  const int readBack = ::fcntl(pending.Fd(), F_DUPFD_CLOEXEC, 0);
  Status committed;
  {
    std::jthread commit([&] { committed = pending.Commit(calls); });
    CheckBuiltHak(outcome, readBack, *hakPath, threads);
  }
  if (!committed) {
    held.reset();
    ShowError(shell, "Cannot write", *hakPath, committed.error().Text());
    return {};
  }
  outcome.signalsHeld = std::move(held);
  outcome.written = true;
  outcome.hakPath = *hakPath;
  return outcome;
}

}  // namespace kn
