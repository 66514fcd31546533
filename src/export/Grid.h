#pragma once
// The tile grid (12 x 12-unit cells written as 10 x 10 NWN tiles) and node placement.

#include <array>
#include <cstdint>

#include "dsres/Geometry.h"
#include "project/Scene.h"

namespace kn {

struct ArchiveSet;
struct NodeMesh;
struct Tile;

// The transpose of A x B.
Mat3 MultiplyTransposed(const Mat3& a, const Mat3& b);

inline constexpr float kCellScale = 0.8333333f;  // 12 node units -> 10 NWN units
// Areas of the game hold at most 32 x 32 tiles; a tile's grid is kept far below
// the point where its corner heights and cell numbers would overflow.
inline constexpr int kMaxCells = 1024;

// openSides bits: 1 -x, 2 +x, 4 -y, 8 +y (the tile's outer border).
int OpenSides(const Tile& tile, int column, int row);
int CellNumber(const Tile& tile, int column, int row);
// (12i + minX + 6, 12j + minY + 6), in single precision.
Vec3 CellCentre(const Box& box, int column, int row);

// The box of the scene's placed nodes: the two header corners of each,
// placed (not the eight corners of the box).
Box PlacedNodesBox(const SceneList& scene);
// How many whole cells (columns, rows) the box holds, each side with a
// quarter unit to spare; 0 x 0 for a grid no area could hold.
std::array<std::int32_t, 2> CellsOfBox(const Box& box);

// Brings the tile's columns, rows, origin and heights up to date from its
// placed nodes. Without a scene it loads (and releases) one of its own.
Box UpdateTileExtent(Tile& tile, const SceneList* scene, const ArchiveSet& archives);

// Places node a so that its door doorOfA meets door doorOfB of b, or the start
// door (4, 6, 0) when b is none.
void PlaceNodeAtDoor(NodeMesh& a, const NodeMesh* b, int doorOfB, int doorOfA);

}  // namespace kn
