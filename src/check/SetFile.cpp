#include "check/SetFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kn {

namespace {

char Lower(char c) { return LowerAscii(c); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Value(const SetSection* section, std::string_view key) {
  if (!section) return {};
  const SetKey* found = section->Find(key);
  return found ? found->value : std::string();
}

long long Number(const SetSection* section, std::string_view key, long long fallback = 0) {
  return SetNumber(Value(section, key)).value_or(fallback);
}

// The count of a list section, kept to what a file could hold.
int Count(const SetFile& file, std::string_view name) {
  long long count = Number(file.Find(name), "Count");
  return static_cast<int>(std::clamp<long long>(count, 0, file.lineCount));
}

}  // namespace

std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = Lower(c);
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

const SetKey* SetSection::Find(std::string_view key) const {
  for (const SetKey& k : keys)
    if (SameName(k.key, key)) return &k;
  return nullptr;
}

const SetSection* SetFile::Find(std::string_view name) const {
  std::string key(name);
  for (char& c : key) c = Lower(c);
  auto found = firstByName.find(key);
  return found == firstByName.end() ? nullptr : &sections[found->second];
}

SetFile ParseSetFile(std::string_view text) {
  SetFile file;
  std::size_t at = 0;
  int line = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool lineFeed = end != std::string_view::npos;
    if (!lineFeed) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    ++line;
    if (lineFeed && (raw.empty() || raw.back() != '\r')) {
      if (file.bareLineFeeds++ == 0) file.firstBareLineFeed = line;
    }
    at = lineFeed ? end + 1 : end;

    std::string_view s = Trim(raw);
    if (s.empty()) continue;
    if (s.front() == ';') {
      if (!file.sections.empty()) file.lateComments.push_back(line);
      continue;
    }
    if (s.front() == '[') {
      const std::size_t close = s.find(']');
      if (close == std::string_view::npos) {
        file.strayLines.push_back(line);
        continue;
      }
      file.sections.push_back({std::string(s.substr(1, close - 1)), line, {}});
      continue;
    }
    const std::size_t equals = s.find('=');
    if (equals == std::string_view::npos || file.sections.empty()) {
      file.strayLines.push_back(line);
      continue;
    }
    file.sections.back().keys.push_back(
        {std::string(Trim(s.substr(0, equals))), std::string(Trim(s.substr(equals + 1))), line});
  }
  file.lineCount = line;
  for (std::size_t i = 0; i < file.sections.size(); ++i) {
    std::string key = file.sections[i].name;
    for (char& ch : key) ch = Lower(ch);
    file.firstByName.emplace(std::move(key), i);
  }
  return file;
}

std::optional<long long> SetNumber(std::string_view value) {
  value = Trim(value);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  long long number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end == value.data()) return std::nullopt;
  return number;
}

bool Tileset::IsTerrain(std::string_view which) const {
  return std::any_of(terrains.begin(), terrains.end(), [&](const std::string& t) { return SameName(t, which); });
}

bool Tileset::IsCrosser(std::string_view which) const {
  return std::any_of(crossers.begin(), crossers.end(), [&](const std::string& c) { return SameName(c, which); });
}

Tileset ReadTileset(const SetFile& file) {
  Tileset set;
  const SetSection* general = file.Find("GENERAL");
  set.name = Value(general, "Name");
  set.hasHeightTransition = Number(general, "HasHeightTransition") != 0;
  {
    std::string text = Value(general, "Transition");
    double transition = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), transition);
    set.transition = ec == std::errc() && std::isfinite(transition) ? transition : 0;
    (void)end;
  }
  set.border = Value(general, "Border");
  set.defaultTerrain = Value(general, "Default");
  set.floor = Value(general, "Floor");

  for (int i = 0, n = Count(file, "TERRAIN TYPES"); i < n; ++i)
    if (const SetSection* s = file.Find("TERRAIN" + std::to_string(i))) set.terrains.push_back(Value(s, "Name"));
  for (int i = 0, n = Count(file, "CROSSER TYPES"); i < n; ++i)
    if (const SetSection* s = file.Find("CROSSER" + std::to_string(i))) set.crossers.push_back(Value(s, "Name"));

  for (int i = 0, n = Count(file, "TILES"); i < n; ++i) {
    const SetSection* s = file.Find("TILE" + std::to_string(i));
    if (!s) continue;
    SetTile tile;
    tile.index = i;
    tile.section = s;
    tile.model = Value(s, "Model");
    tile.walkMesh = Value(s, "WalkMesh");
    tile.imageMap = Value(s, "ImageMap2D");
    for (std::size_t c = 0; c < 4; ++c) {
      tile.corners[c] = Value(s, kSetCorners[c]);
      tile.heights[c] = static_cast<int>(std::clamp<long long>(Number(s, std::string(kSetCorners[c]) + "Height"),
                                                               -1000000, 1000000));
      tile.edges[c] = Value(s, kSetEdges[c]);
    }
    tile.orientation = static_cast<int>(std::clamp<long long>(Number(s, "Orientation"), -1000000, 1000000));
    tile.doors = static_cast<int>(std::clamp<long long>(Number(s, "Doors"), 0, file.lineCount));
    set.tiles.push_back(std::move(tile));
  }

  // Each cell a file lists takes a line of its own, so the groups together
  // cannot list more cells than the file has lines: a group claiming more than
  // are left reads none (it is larger than the file could list), so that many
  // groups claiming a file's worth each cannot make a file's size squared.
  long long cellsLeft = file.lineCount;
  for (int i = 0, n = Count(file, "GROUPS"); i < n; ++i) {
    const SetSection* s = file.Find("GROUP" + std::to_string(i));
    if (!s) continue;
    SetGroup group;
    group.index = i;
    group.section = s;
    group.name = Value(s, "Name");
    group.rows = static_cast<int>(std::clamp<long long>(Number(s, "Rows"), 0, file.lineCount));
    group.columns = static_cast<int>(std::clamp<long long>(Number(s, "Columns"), 0, file.lineCount));
    const long long cells = static_cast<long long>(group.rows) * group.columns;
    if (cells <= cellsLeft) {
      cellsLeft -= cells;
      for (long long k = 0; k < cells; ++k) {
        long long tile = Number(s, "Tile" + std::to_string(k), -1);
        group.tiles.push_back(static_cast<int>(std::clamp<long long>(tile, -1000000000, 1000000000)));
      }
    }
    set.groups.push_back(std::move(group));
  }
  return set;
}

}  // namespace kn
