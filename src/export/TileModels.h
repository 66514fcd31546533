#pragma once
// Every grid cell of a tile as an NWN tile model with its walkmesh.

#include <filesystem>
#include <string_view>

#include "dsres/Geometry.h"

namespace kn {

class TextWriter;
struct ArchiveSet;
struct NodeMesh;
struct Tile;

// One trimesh node per texture group with geometry in the cell; returns the next node number.
int WriteNodeTrimeshes(TextWriter& out, const NodeMesh& mesh, std::string_view parent, int nextNode,
                       Vec3 cellCentre, int openSides, float horizontalScale, const ArchiveSet& archives);

// Writes folder / baseName_<cell>.mdl (and .wok) for every cell, and the node textures.
void WriteTileModels(Tile& tile, const std::filesystem::path& folder, std::string_view baseName,
                     const ArchiveSet& archives);

}  // namespace kn
