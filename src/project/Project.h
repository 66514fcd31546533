#pragma once
// The document the program edits: tileset prefix, HAK name, transition, tiles and placeables.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsres/Geometry.h"

namespace kn {

// Records are known by their id: a number unique within the project, never
// reused while it is open, kept by every copy of the record and not written
// to the project file (a file read gets new ones). 0 is no record.
using RecordId = std::uint32_t;

struct TileNode {
  RecordId id = 0;
  std::int32_t faceCount = 0;
  Vec3 position;
  Mat3 rotation{};
  std::string meshName;    // 50-byte field
  std::string textureSet;  // 10-byte field
  std::int32_t reserved = 0;
  std::vector<std::uint32_t> surfaces;  // faceCount values; low 16 bits material, high 16 bits group
};

struct Tile {
  RecordId id = 0;
  std::string name;  // 20-byte field
  std::int32_t isTerrain = 1;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  std::int32_t originColumn = 0;
  std::int32_t originRow = 0;
  std::vector<std::int32_t> heights;  // (rows + 1) * (columns + 1) row-major, or empty for none
  std::vector<TileNode> nodes;
};

struct Placeable {
  RecordId id = 0;
  std::string name;  // 20-byte field
  Vec3 position;
  Mat3 rotation{};
  float scale = 2.0f;
  std::string aspectName;  // 50-byte field; 47 bytes are persisted
};

// The HAK name of the project the program starts with, and the one New (and
// reading a V0.1 file, which has none) gives: they differ.
inline constexpr const char* kStartHakName = "KestrelHAK";
inline constexpr const char* kNewProjectHakName = "KestrelNWN";

struct Project {
  std::int32_t transition = 4;
  std::string prefix = "tds10";      // at most 5 characters
  std::string hakName = kStartHakName;  // at most 32 characters
  // Pointers to tiles and placeables stay valid while they are in the lists.
  std::vector<std::unique_ptr<Tile>> tiles;
  std::vector<std::unique_ptr<Placeable>> placeables;
  Tile* currentTile = nullptr;
  Placeable* currentPlaceable = nullptr;
  // The last id given to a record.
  RecordId lastId = 0;
};

// A new id for a record of project.
RecordId NewRecordId(Project& project);
Tile* FindTile(const Project& project, RecordId id);
Placeable* FindPlaceable(const Project& project, RecordId id);

// Appends a new tile named "Tile #%i" (count before the append) / a new
// placeable named "Item #%i".
Tile& AppendTile(Project& project);
Placeable& AppendPlaceable(Project& project);
// Removes by index: the last element moves into the slot. Tile 0 is never removed
// (returns false). Clears currentTile / currentPlaceable when they pointed at it.
// The terrain's name: tile 0's name without its first character (Tgrass gives
// grass); empty when there is no tile 0 or its name is shorter than 2.
std::string TerrainName(const Project& project);

bool RemoveTile(Project& project, std::size_t index);
bool RemovePlaceable(Project& project, std::size_t index);
// Releases every tile and placeable.
void ReleaseProject(Project& project);

}  // namespace kn
