#include "app/ArchiveLocation.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Settings.h"
#include "platform/Shell.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

constexpr std::string_view kArchivesLookedFor = "Terrain.dsres and Objects.dsres (or Demo.ds)";

std::string FolderWithSlash(const fs::path& folder) {
  std::string s = folder.string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace

std::optional<fs::path> FindFileIgnoringCase(const fs::path& folder, std::string_view name) {
  std::string wanted = Lower(name);
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    if (Lower(it->path().filename().string()) == wanted) found.push_back(it->path());
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end());
}

std::optional<ArchiveLocation> SearchArchives(std::string& dsPath) {
  // An empty setting names no folder: the first start finds nothing.
  if (dsPath.empty()) return std::nullopt;
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(dsPath), ec);
  if (ec) return std::nullopt;

  if (auto terrain = FindFileIgnoringCase(folder, "terrain.dsres")) {
    dsPath = FolderWithSlash(terrain->parent_path());
    if (auto objects = FindFileIgnoringCase(folder, "objects.dsres")) {
      return ArchiveLocation{false, *terrain, *objects};
    }
  }
  if (auto demo = FindFileIgnoringCase(folder, "demo.ds")) {
    dsPath = FolderWithSlash(demo->parent_path());
    return ArchiveLocation{true, *demo, *demo};
  }
  return std::nullopt;
}

namespace {

// When a folder holds one archive of the pair but not the other (nor
// Demo.ds): which one is missing where, such as "Objects.dsres not found in
// /games/ds/ (Terrain.dsres is there, Demo.ds is not)".
std::optional<std::string> HalfThePair(const std::string& dsPath) {
  if (dsPath.empty()) return std::nullopt;
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(dsPath), ec);
  if (ec || FindFileIgnoringCase(folder, "demo.ds")) return std::nullopt;
  const bool terrain = FindFileIgnoringCase(folder, "terrain.dsres").has_value();
  const bool objects = FindFileIgnoringCase(folder, "objects.dsres").has_value();
  if (terrain == objects) return std::nullopt;
  const std::string_view missing = terrain ? "Objects.dsres" : "Terrain.dsres";
  const std::string_view there = terrain ? "Terrain.dsres" : "Objects.dsres";
  return std::string(missing) + " not found in " + FolderWithSlash(folder) + " (" + std::string(there) +
         " is there, Demo.ds is not)";
}

}  // namespace

FileChoice LocateArchivesChoice() {
  FileChoice choice;
  choice.title = "Locate \"terrain.dsres\" and \"objects.dsres\"";
  choice.filters = {{"DS Resource (*.ds*)", "*.ds*"}};
  choice.defaultExtension = "dsres";
  choice.mustExist = true;
  return choice;
}

std::optional<ArchiveLocation> LocateArchives(Settings& settings, Shell& shell) {
  // An answer that names nothing on disk (a typing slip): its folder is
  // searched, and the next question says that the answer does not exist.
  std::string missing;
  for (;;) {
    const std::string searched = settings.dsPath;
    if (auto found = SearchArchives(settings.dsPath)) return found;
    const std::optional<std::string> half = HalfThePair(searched);
    // What was looked for where, for a question that can say it; a folder
    // with half the pair is named before a question that cannot.
    std::string problem;
    if (!missing.empty() && !half) {
      problem = std::string(kArchivesLookedFor) + " not found: " + missing + " does not exist";
    } else if (!searched.empty()) {
      std::error_code ec;
      const fs::path folder = fs::absolute(fs::path(searched), ec);
      problem = half.value_or(std::string(kArchivesLookedFor) + " not found in " +
                              FolderWithSlash(ec ? fs::path(searched) : folder));
    }
    if (half && !shell.SaysArchivesProblem()) shell.Message(*half, "Warning", MessageIcon::Warning);
    settings.dsPath.clear();  // the chooser starts with an empty name
    auto chosen = shell.ChooseArchivesFolder(LocateArchivesChoice(), problem);
    if (!chosen) return std::nullopt;
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(*chosen), ec);
    if (ec) path = fs::path(*chosen);
    // Any file of the folder may be picked; only its folder is searched.
    std::string folder = fs::is_directory(path, ec) ? FolderWithSlash(path) : FolderWithSlash(path.parent_path());
    if (shell.CanAskAgain()) {
      settings.dsPath = folder;
      missing = fs::exists(path, ec) ? std::string() : path.string();
      continue;
    }
    // Answers that are not a person's would repeat for ever: one answer, and
    // when it leads nowhere, one message saying what was looked for where.
    if (!fs::exists(path, ec)) {
      shell.Message(std::string(kArchivesLookedFor) + " not found: " + path.string() + " does not exist", "Error",
                    MessageIcon::Error);
      return std::nullopt;
    }
    settings.dsPath = folder;
    if (auto found = SearchArchives(settings.dsPath)) return found;
    shell.Message(HalfThePair(folder).value_or(std::string(kArchivesLookedFor) + " not found in " + folder), "Error",
                  MessageIcon::Error);
    return std::nullopt;
  }
}

}  // namespace kn
