#pragma once
// The walkmesh of one tile cell: the painted faces of the placed nodes, the
// aabb node "WOKMAN" written into the cell model and into its .wok, and the
// AABB tree over the faces.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dsres/Geometry.h"
#include "export/TrimeshBlock.h"

namespace kn {

class TextWriter;
struct NodeMesh;
struct ScenePart;

// Vertex indices are 32-bit: a cell may collect more than 65 535 vertices.
using WalkmeshTriangle = std::array<std::int32_t, 3>;

class Walkmesh {
public:
  // Adds the painted faces of one texture group of a placed node: material 0
  // is left out, 2 is stored as 7; a face with at least one corner inside the
  // cell (or beyond an open side) is kept whole. Vertices of equal position are
  // shared across groups and nodes.
  void AddGroup(const NodeMesh& mesh, int group, Vec3 cellCentre, int openSides);
  // The same for a scene part (its part index is the group); aspect parts add nothing.
  void AddPart(const ScenePart& part, Vec3 cellCentre, int openSides);

  std::span<const Vec3> Vertices() const { return vertices_; }
  std::span<const WalkmeshTriangle> Triangles() const { return triangles_; }
  std::span<const std::int32_t> Materials() const { return materials_; }
  bool Empty() const { return triangles_.empty(); }

private:
  std::vector<Vec3> vertices_;
  std::vector<WalkmeshTriangle> triangles_;
  std::vector<std::int32_t> materials_;
  ExactTupleIndex<3> index_;
};

// Writes the aabb node into the model text and the whole .wok text
// ("beginwalkmeshgeom" ... "endwalkmeshgeom") into wok.
void WriteWalkmeshNode(TextWriter& model, TextWriter& wok, const Walkmesh& walkmesh, std::string_view modelName);

// The tree over list (reordered in place), pre-order, one line per node; in the
// walkmesh file each line is indented by its depth.
void WriteAabbTree(TextWriter& model, TextWriter& wok, std::span<const Vec3> vertices,
                   std::span<const WalkmeshTriangle> triangles, std::span<std::int32_t> list, int depth);

Box FaceBounds(std::span<const Vec3> vertices, const WalkmeshTriangle& triangle);

}  // namespace kn
