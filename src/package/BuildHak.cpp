#include "package/BuildHak.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "dsres/ExportFolder.h"
#include "export/ModelWriter.h"
#include "export/TextWriter.h"
#include "export/TileModels.h"
#include "package/Gff.h"
#include "package/HakWriter.h"
#include "package/Palettes.h"
#include "package/PlaceablesTable.h"
#include "package/ResourceNames.h"
#include "package/TilesetFile.h"
#include "platform/Files.h"
#include "platform/Settings.h"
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

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  std::string folder = (home && *home) ? home : "/";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The build's private folder, removed with whatever is left in it.
class BuildFolder {
public:
  explicit BuildFolder(fs::path path) : path_(std::move(path)) {}
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;
  ~BuildFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

void ShowError(Shell& shell, std::string_view what, const fs::path& path, std::string_view reason) {
  shell.Message(std::string(what) + " " + path.string() + ": " + std::string(reason), "Error", MessageIcon::Error);
}

// Settles where the HAK goes, asking through the shell as needed, and makes
// its pending file. None when the build is not to go on.
std::optional<fs::path> SettleHakPath(BuildContext& context, bool confirmCreate, PendingFile& pending) {
  Settings& settings = context.settings;
  Project& project = context.project;
  Shell& shell = context.shell;
  if (settings.hakPath.empty()) settings.hakPath = HomeFolder();

  fs::path hakPath = HakFolderText(settings.hakPath) + project.hakName + ".hak";
  std::string error;
  std::error_code ec;
  bool chooseAnother = false;
  if (fs::exists(fs::symlink_status(hakPath, ec))) {
    if (!shell.AskYesNo(Formatted("%s exists.\r\nDo you want to replace it?", hakPath.string()), kSaveCaption)) {
      chooseAnother = true;
    } else if (!pending.Create(hakPath, error)) {
      // As when the question is answered No, the user may choose another file.
      ShowError(shell, "Cannot create", hakPath, error);
      chooseAnother = true;
    }
  } else if (confirmCreate && !shell.AskYesNo(Formatted("Create %s?", hakPath.string()), kSaveCaption)) {
    chooseAnother = true;  // nothing was made yet, so nothing is left behind
  } else if (!pending.Create(hakPath, error)) {
    ShowError(shell, "Cannot create", hakPath, error);
    chooseAnother = true;
  }
  if (!chooseAnother) return hakPath;

  FileChoice choice;
  choice.title = "Save As";
  choice.filters = {{"NWN Hak Pak (*.hak)", "*.hak"}, {"All Files (*.*)", "*.*"}};
  choice.defaultExtension = "hak";
  choice.initialFolder = settings.hakPath;
  choice.initialName = hakPath.filename().string();
  choice.confirmOverwrite = true;
  auto chosen = shell.ChooseSaveFile(choice);
  if (!chosen || chosen->empty()) return std::nullopt;

  // A name typed without a folder is taken in the current folder, so that
  // hak_path always names a real folder.
  fs::path chosenPath = fs::absolute(fs::path(*chosen), ec);
  if (ec) chosenPath = fs::path(*chosen);
  if (!pending.Create(chosenPath, error)) {
    ShowError(shell, "Cannot create", chosenPath, error);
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

void WritePlaceablesTable(BuildContext& context, ExportFolder& folder) {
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
  folder.Write("placeables.2da", *table);
}

void Report(BuildProgress* progress, int tiles, int tileCount, int placeables, int placeableCount) {
  if (progress) progress->Step(tiles, tileCount, placeables, placeableCount);
}

}  // namespace

BuildOutcome BuildHak(BuildContext& context, bool confirmCreate) {
  Project& project = context.project;
  Shell& shell = context.shell;
  if (auto problem = ProjectNameProblem(project)) {
    shell.Message(*problem, "Error!", MessageIcon::Warning);
    return {};
  }

  PendingFile pending;
  auto hakPath = SettleHakPath(context, confirmCreate, pending);
  if (!hakPath) return {};

  auto temp = MakePrivateTempFolder("hak");
  if (!temp) {
    const char* tmp = std::getenv("TMPDIR");
    ShowError(shell, "Cannot create a temporary folder in", (tmp && *tmp) ? tmp : "/tmp", std::strerror(errno));
    return {};
  }
  BuildFolder folder(*temp);
  const fs::path& dir = folder.Path();

  if (project.currentTile && context.scene) CommitSceneToTile(*project.currentTile, *context.scene);

  // Every file goes into the build's own folder, staged in one scratch file
  // there and packed from it (only the packed HAK is flushed and renamed into
  // place). The folder also remembers the textures already written, so that
  // a texture shared by many nodes, tiles and placeables is read and written
  // once.
  ExportFolder exports = ExportFolder::Staged(dir);
  const std::string& prefix = project.prefix;
  exports.Write(prefix + ".ini", "0 " + prefix + "_dtype00");

  const int tileCount = static_cast<int>(project.tiles.size());
  const int placeableCount = static_cast<int>(project.placeables.size());
  Report(context.progress, 0, tileCount, 0, placeableCount);
  {
    // A node placed many times is read and parsed once; the meshes go once the tiles are written.
    NodeMeshMemo nodes;
    for (int i = 0; i < tileCount; ++i) {
      TextWriter base;
      base.Text(prefix).Text("_").Int(i);
      WriteTileModels(*project.tiles[static_cast<std::size_t>(i)], exports, base.Str(), context.archives, &nodes);
      Report(context.progress, i + 1, tileCount, 0, placeableCount);
    }
  }

  exports.Write(prefix + ".set", TilesetText(project));
  exports.Write(prefix + "pal.itp", EncodeGff(*TilePaletteTree(prefix)));
  exports.Write(prefix + "palstd.itp", EncodeGff(*StandardPaletteTree(project)));

  for (int i = 0; i < placeableCount; ++i) {
    TextWriter name;
    name.Text(prefix).Text("_i").Int(i);
    WritePlaceableModel(*project.placeables[static_cast<std::size_t>(i)], exports, name.Str(), context.archives);
    Report(context.progress, tileCount, tileCount, i + 1, placeableCount);
  }

  WritePlaceablesTable(context, exports);

  std::string error;
  {
    std::ofstream out(pending.Temp(), std::ios::binary | std::ios::trunc);
    bool packed = out && PackStaged(exports, out, &error);
    if (packed) {
      out.close();
      if (!out) {
        packed = false;
        error = "the file could not be written";
      }
    } else if (error.empty()) {
      error = "the file could not be written";
    }
    if (!packed) {
      ShowError(shell, "Cannot write", *hakPath, error);
      return {};
    }
  }
  if (!pending.Commit(error)) {
    ShowError(shell, "Cannot write", *hakPath, error);
    return {};
  }

  BuildOutcome outcome;
  outcome.written = true;
  outcome.hakPath = *hakPath;
  std::error_code ec;
  outcome.hakSize = fs::file_size(*hakPath, ec);
  if (ec) outcome.hakSize = 0;
  return outcome;
}

}  // namespace kn
