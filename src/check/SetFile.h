#pragma once
// A tileset's .set file: a Windows INI text of sections and key=value lines,
// read as the toolset reads it (section and key names without regard to case,
// ';' starting a comment line), keeping the line of everything for findings;
// and the tileset it describes: terrains, crossers, tiles and groups.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kn {

struct SetKey {
  std::string key;
  std::string value;  // without surrounding blanks
  int line = 0;       // from 1
};

struct SetSection {
  std::string name;  // between the brackets, as written
  int line = 0;
  std::vector<SetKey> keys;
  // The first key of that name (case ignored), or none.
  const SetKey* Find(std::string_view key) const;
};

struct SetFile {
  std::vector<SetSection> sections;
  int lineCount = 0;
  int bareLineFeeds = 0;   // lines that end in LF without CR
  int firstBareLineFeed = 0;  // the first such line (from 1), 0 when none
  std::vector<int> strayLines;     // lines that are no section, key, comment or blank line
  std::vector<int> lateComments;   // comment lines after the first section
  // The first section of that name (case ignored), or none.
  const SetSection* Find(std::string_view name) const;

  std::unordered_map<std::string, std::size_t> firstByName;  // lower-case name: index of its first section
};

SetFile ParseSetFile(std::string_view text);

// Case-insensitive comparison of ASCII names.
bool SameName(std::string_view a, std::string_view b);
// The ASCII name in lower case.
std::string LowerName(std::string_view name);
// One ASCII character in lower case (as LowerName lowers each).
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The corners and edges of a tile, in the order of the keys that name them.
inline constexpr std::array<std::string_view, 4> kSetCorners = {"TopLeft", "TopRight", "BottomLeft", "BottomRight"};
inline constexpr std::array<std::string_view, 4> kSetEdges = {"Top", "Right", "Bottom", "Left"};

struct SetTile {
  int index = 0;
  std::string model;
  std::string walkMesh;
  std::string imageMap;            // ImageMap2D
  std::array<std::string, 4> corners;  // terrain names, kSetCorners order
  std::array<int, 4> heights{};        // kSetCorners order
  std::array<std::string, 4> edges;    // crosser names, kSetEdges order (empty: none)
  int orientation = 0;             // degrees, counter-clockwise: 0, 90, 180 or 270
  int doors = 0;
  const SetSection* section = nullptr;
};

struct SetGroup {
  int index = 0;
  std::string name;
  int rows = 0;
  int columns = 0;
  // Tile numbers row by row from the bottom-left cell, rows x columns of them
  // (a missing key reads as -1).
  std::vector<int> tiles;
  const SetSection* section = nullptr;
};

struct Tileset {
  std::string name;
  bool hasHeightTransition = false;
  double transition = 0;
  std::string border, defaultTerrain, floor;
  std::vector<std::string> terrains;  // [TERRAINn] Name, for n below the section's Count
  std::vector<std::string> crossers;  // [CROSSERn] Name
  std::vector<SetTile> tiles;         // [TILEn] for n below [TILES] Count, in order
  std::vector<SetGroup> groups;       // [GROUPn] for n below [GROUPS] Count

  bool IsTerrain(std::string_view name) const;
  bool IsCrosser(std::string_view name) const;
};

// A whole number: the value read as the toolset reads it (leading blanks,
// sign, digits); none when it does not start with a number.
std::optional<long long> SetNumber(std::string_view value);

// The tileset described by the file; missing sections and keys read as empty
// or 0, a count that is no number as 0. The sections it names stay in file.
Tileset ReadTileset(const SetFile& file);

}  // namespace kn
