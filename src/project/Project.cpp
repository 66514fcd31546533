#include "project/Project.h"

#include <utility>

namespace kn {

std::string TerrainName(const Project& project) {
  if (project.tiles.empty() || project.tiles[0]->name.size() < 2) return {};
  return project.tiles[0]->name.substr(1);
}

RecordId NewRecordId(Project& project) { return ++project.lastId; }

Tile* FindTile(const Project& project, RecordId id) {
  if (id == 0) return nullptr;
  for (const auto& tile : project.tiles)
    if (tile->id == id) return tile.get();
  return nullptr;
}

Placeable* FindPlaceable(const Project& project, RecordId id) {
  if (id == 0) return nullptr;
  for (const auto& placeable : project.placeables)
    if (placeable->id == id) return placeable.get();
  return nullptr;
}

Tile& AppendTile(Project& project) {
  auto tile = std::make_unique<Tile>();
  tile->id = NewRecordId(project);
  tile->name = "Tile #" + std::to_string(project.tiles.size());
  project.tiles.push_back(std::move(tile));
  return *project.tiles.back();
}

Placeable& AppendPlaceable(Project& project) {
  auto placeable = std::make_unique<Placeable>();
  placeable->id = NewRecordId(project);
  placeable->name = "Item #" + std::to_string(project.placeables.size());
  project.placeables.push_back(std::move(placeable));
  return *project.placeables.back();
}

namespace {

// The last element moves into the removed slot; the others keep their places.
template <typename T>
void RemoveSwappingLast(std::vector<std::unique_ptr<T>>& list, std::size_t index) {
  if (index + 1 != list.size()) list[index] = std::move(list.back());
  list.pop_back();
}

}  // namespace

bool RemoveTile(Project& project, std::size_t index) {
  // Tile 0 is the primary terrain tile and stays.
  if (index == 0 || index >= project.tiles.size()) return false;
  if (project.currentTile == project.tiles[index].get()) project.currentTile = nullptr;
  RemoveSwappingLast(project.tiles, index);
  return true;
}

bool RemovePlaceable(Project& project, std::size_t index) {
  if (index >= project.placeables.size()) return false;
  if (project.currentPlaceable == project.placeables[index].get()) project.currentPlaceable = nullptr;
  RemoveSwappingLast(project.placeables, index);
  return true;
}

void ReleaseProject(Project& project) {
  project.currentTile = nullptr;
  project.currentPlaceable = nullptr;
  project.tiles.clear();
  project.placeables.clear();
}

}  // namespace kn
