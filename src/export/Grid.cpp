#include "export/Grid.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "dsres/NodeMesh.h"
#include "project/Project.h"

namespace kn {

namespace {

// The single-precision number nearest 1/12.
constexpr float kInverseCell = 0.0833333358f;

// Truncation toward zero; a value no int32 holds (a broken mesh's bounds)
// gives 0 instead of an undefined conversion.
std::int32_t Truncate(float v) {
  if (!(v > -2147483648.0f && v < 2147483648.0f))
    return 0;
  return static_cast<std::int32_t>(v);
}

}  // namespace

Mat3 MultiplyTransposed(const Mat3& a, const Mat3& b) {
  Mat3 result{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      result[j * 3 + i] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] + a[i * 3 + 2] * b[2 * 3 + j];
  return result;
}

int OpenSides(const Tile& tile, int column, int row) {
  int sides = 0;
  if (column == 0) sides |= 1;
  if (column == tile.columns - 1) sides |= 2;
  if (row == 0) sides |= 4;
  if (row == tile.rows - 1) sides |= 8;
  return sides;
}

int CellNumber(const Tile& tile, int column, int row) { return tile.columns * row + column; }

Vec3 CellCentre(const Box& box, int column, int row) {
  const float x = static_cast<float>(12 * column) + box.min.x + 6.0f;
  const float y = static_cast<float>(12 * row) + box.min.y + 6.0f;
  return {x, y, 0};
}

Box PlacedNodesBox(const SceneList& scene) {
  Box box;
  for (const ScenePart& part : scene) {
    if (part.partIndex != 0 || !part.nodeMesh)
      continue;
    const NodeMesh& mesh = *part.nodeMesh;
    // Only the two header corners are placed, not the eight of the box.
    Extend(box, Add(RotateVector(mesh.bounds1, mesh.orientation), mesh.position));
    Extend(box, Add(RotateVector(mesh.bounds2, mesh.orientation), mesh.position));
  }
  return box;
}

std::array<std::int32_t, 2> CellsOfBox(const Box& box) {
  const std::int32_t columns = Truncate((box.max.x - box.min.x + 0.25f) * kInverseCell);
  const std::int32_t rows = Truncate((box.max.y - box.min.y + 0.25f) * kInverseCell);
  // A grid larger than any area the game can hold comes only from damaged
  // bounds or positions; it is treated like an empty one instead of
  // allocating corner heights and cell models without limit.
  if (columns < 0 || rows < 0 || columns > kMaxCells || rows > kMaxCells) return {0, 0};
  return {columns, rows};
}

Box UpdateTileExtent(Tile& tile, const SceneList* scene, const ArchiveSet& archives) {
  SceneList own;
  if (!scene) {
    own = LoadTileScene(tile, archives);
    scene = &own;
  }
  const Box box = PlacedNodesBox(*scene);
  ReleaseScene(own);

  const auto [columns, rows] = CellsOfBox(box);
  const std::int32_t originColumn = Truncate(box.min.x * -kInverseCell);
  const std::int32_t originRow = Truncate(box.max.y * kInverseCell);
  if (columns == tile.columns && rows == tile.rows && originColumn == tile.originColumn &&
      originRow == tile.originRow)
    return box;

  // Corners are addressed relative to the origin, so a corner keeps its
  // height whichever side the grid grows or shrinks on.
  const std::int64_t oldStride = static_cast<std::int64_t>(tile.columns) + 1;
  std::vector<std::int32_t> heights(static_cast<std::size_t>(columns + 1) * static_cast<std::size_t>(rows + 1));
  for (std::int32_t cj = 0; cj <= rows; ++cj) {
    for (std::int32_t ci = 0; ci <= columns; ++ci) {
      const std::int64_t oi = static_cast<std::int64_t>(tile.originColumn) - originColumn + ci;
      const std::int64_t oj = static_cast<std::int64_t>(tile.originRow) - originRow + cj;
      std::int32_t value = 0;
      if (oi >= 0 && oi <= tile.columns && oj >= 0 && oj <= tile.rows) {
        // A grid read from a file may be shorter than its counts say.
        const std::int64_t index = oj * oldStride + oi;
        if (index < static_cast<std::int64_t>(tile.heights.size()))
          value = tile.heights[static_cast<std::size_t>(index)];
      }
      heights[static_cast<std::size_t>(cj) * static_cast<std::size_t>(columns + 1) + static_cast<std::size_t>(ci)] =
          value;
    }
  }
  tile.columns = columns;
  tile.rows = rows;
  tile.originColumn = originColumn;
  tile.originRow = originRow;
  tile.heights = std::move(heights);
  return box;
}

void PlaceNodeAtDoor(NodeMesh& a, const NodeMesh* b, int doorOfB, int doorOfA) {
  if (doorOfA < 0 || static_cast<std::size_t>(doorOfA) >= a.doors.size())
    return;
  if (b && (doorOfB < 0 || static_cast<std::size_t>(doorOfB) >= b->doors.size()))
    return;

  Mat3 m = kIdentity3;
  Vec3 t{0, 0, 0};
  Vec3 w{4, 6, 0};  // the start door
  if (b) {
    const NodeDoor& door = b->doors[static_cast<std::size_t>(doorOfB)];
    m = MultiplyTransposed(b->orientation, door.orientation);
    t = b->position;
    w = RotateVector(door.position, b->orientation);
  }

  const NodeDoor& door = a.doors[static_cast<std::size_t>(doorOfA)];
  a.orientation = MultiplyTransposed(m, door.orientation);
  // A half turn about z, so that the two doors face each other.
  for (int i = 0; i < 6; ++i)
    a.orientation[static_cast<std::size_t>(i)] = -a.orientation[static_cast<std::size_t>(i)];
  const Vec3 p = RotateVector(door.position, a.orientation);
  a.position = {(w.x + t.x) - p.x, (w.y + t.y) - p.y, (w.z + t.z) - p.z};
}

}  // namespace kn
