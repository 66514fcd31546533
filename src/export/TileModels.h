#pragma once
// Every grid cell of a tile as an NWN tile model with its walkmesh.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsres/Geometry.h"
#include "export/Grid.h"
#include "export/TrimeshBlock.h"
#include "project/Scene.h"

namespace kn {

class TextWriter;
struct ArchiveSet;
struct NodeMesh;
struct Tile;

// One trimesh node per texture group with geometry in the cell; returns the next node number.
// The bitmap is TextureResRef of the terrain entry FindNodeTexture finds for
// the group's texture (empty when none), the name its .tga is exported under.
int WriteNodeTrimeshes(TextWriter& out, const NodeMesh& mesh, std::string_view parent, int nextNode,
                       Vec3 cellCentre, int openSides, float horizontalScale, const ArchiveSet& archives);

// Writes folder / baseName_<cell>.mdl (and .wok) for every cell, and the node textures.
void WriteTileModels(Tile& tile, const std::filesystem::path& folder, std::string_view baseName,
                     const ArchiveSet& archives);

struct TileCell {
  int column = 0;
  int row = 0;
  int number = 0;  // columns * row + column
  Vec3 centre;
  int openSides = 0;
};
// The cells in the order their models are written: columns outer, rows inner.
std::vector<TileCell> TileCells(const Tile& tile, const TileBox& box);

struct CellModel {
  std::string model;                    // the .mdl text
  std::optional<std::string> walkmesh;  // the .wok text, when the cell has walkable faces
};
// The text of one cell's model and walkmesh from the tile's scene.
CellModel BuildCellModel(const SceneList& scene, const TileCell& cell, std::string_view modelName,
                         const GroupBitmap& bitmapOf);

}  // namespace kn
