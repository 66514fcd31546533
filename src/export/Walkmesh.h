#pragma once
// The walkmesh of one tile cell: the painted faces of the placed nodes, the
// aabb node "wokman" written into the cell model and into its .wok, and the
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
  // is left out, 2 is stored as 7. A face whose corners all lie in the cell's
  // square (-6 ... 6 in x and y, cell-local node units) is kept as it is; one
  // that reaches out of it, on any side, is cut to the square
  // (ClipToCellSquare) and fanned from its first vertex into triangles of
  // the face's material; a face with a corner that is not a finite number
  // goes. Vertices of equal position are shared across groups and nodes.
  void AddGroup(const NodeMesh& mesh, int group, Vec3 cellCentre);
  // The same for a scene part (its part index is the group); aspect parts add nothing.
  void AddPart(const ScenePart& part, Vec3 cellCentre);

  std::span<const Vec3> Vertices() const { return vertices_; }
  std::span<const WalkmeshTriangle> Triangles() const { return triangles_; }
  std::span<const std::int32_t> Materials() const { return materials_; }
  bool Empty() const { return triangles_.empty(); }
  // The area, seen from above, of the unpainted faces facing up inside the
  // square: ground with no walkmesh under it, in square node units.
  double BareGround() const { return bareGround_; }

private:
  std::vector<Vec3> vertices_;
  std::vector<WalkmeshTriangle> triangles_;
  std::vector<std::int32_t> materials_;
  ExactTupleIndex<3> index_;
  double bareGround_ = 0;
};

// A polygon cut to the cell's square: against x >= -6, x <= 6, y >= -6 and
// y <= 6 in this order (Sutherland-Hodgman; a point on a line is inside; a
// cut point is interpolated from the edge's inside vertex in single
// precision, and x is held to -6 ... 6 in the y passes), then without the
// vertices equal to the one before them (the last one too when it equals the
// first). Fewer than three vertices left: nothing of it lies in the square.
std::vector<Vec3> ClipToCellSquare(std::span<const Vec3> polygon);

// The area of a polygon projected on the ground when it winds counter-clockwise
// seen from above (it faces up); 0 otherwise.
double UpwardArea(std::span<const Vec3> polygon);

// Writes the aabb node into the model text and the whole .wok text
// ("beginwalkmeshgeom" ... "endwalkmeshgeom") into wok.
void WriteWalkmeshNode(TextWriter& model, TextWriter& wok, const Walkmesh& walkmesh, std::string_view modelName);

// The tree over list (reordered in place), pre-order, one line per node; in the
// walkmesh file each line is indented by its depth.
void WriteAabbTree(TextWriter& model, TextWriter& wok, std::span<const Vec3> vertices,
                   std::span<const WalkmeshTriangle> triangles, std::span<std::int32_t> list, int depth);

Box FaceBounds(std::span<const Vec3> vertices, const WalkmeshTriangle& triangle);

}  // namespace kn
