/*
 * Gathers the painted faces of placed nodes into one cell's vertex, triangle and material lists,
 * then writes them as text to both the model and the .wok, followed by a tree of bounding boxes.
 * Triangles and materials grow in step, so one index names the same face in both. The node writer
 * reads these lists as they stand, so all faces must be added before it runs. The tree works on a
 * list of face numbers, which it reorders while the faces themselves stay in place.
 */
#include "export/Walkmesh.h"

#include <algorithm>
#include <cmath>

#include "dsres/NodeMesh.h"
#include "export/Grid.h"
#include "export/TextWriter.h"
#include "project/Scene.h"

namespace kn {

namespace {

// The cell spans -6 to 6 in x and y, edges included; z is not tested. Each bit of openSides lifts
// one limit: 1 for low x, 2 for high x, 4 for low y, 8 for high y. So x = -7 is outside with
// openSides 0 but not with 1.
bool OutsideCell(Vec3 p, int openSides) {
  return (p.x < -6.0f && (openSides & 1) == 0) || (p.y < -6.0f && (openSides & 4) == 0) ||
         (p.x > 6.0f && (openSides & 2) == 0) || (p.y > 6.0f && (openSides & 8) == 0);
}

}  // namespace

void Walkmesh::AddGroup(const NodeMesh& mesh, int group, Vec3 cellCentre, int openSides) {
  if (group < 0 || static_cast<std::size_t>(group) >= mesh.groups.size()) return;
  const TextureGroup& g = mesh.groups[static_cast<std::size_t>(group)];
  ForEachReadableTriangle(g, mesh.vertices.size(), [&](std::size_t t, const std::array<std::size_t, 3>& numbers) {
    // Widened to 64 bits before adding, so a large firstFace cannot overflow ahead of the range
    // check.
    const std::int64_t face = std::int64_t{g.firstFace} + static_cast<std::int64_t>(t);
    if (face < 0 || face >= static_cast<std::int64_t>(mesh.faceMaterials.size())) return;
    // The low 16 bits are the material, a signed number; the high 16 bits
    // hold the painted group and are no concern here.
    const auto material =
        static_cast<std::int16_t>(mesh.faceMaterials[static_cast<std::size_t>(face)] & 0xFFFFu);
    // Only the low half decides: 0x00050000 is dropped although its high half is set, while 0xFFFF
    // reads as -1 and is kept.
    if (material == 0) return;

    Vec3 corner[3];
    int outside = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      corner[k] = CellLocalPosition(mesh, mesh.vertices[numbers[k]].position, cellCentre);
      if (OutsideCell(corner[k], openSides)) ++outside;
    }
    // The corners are counted, not the area: a face that crosses the cell with all three corners
    // outside is dropped too. Leaving before the corners are shared keeps a dropped face from
    // adding vertices.
    if (outside == 3) return;

    WalkmeshTriangle triangle;
    for (std::size_t k = 0; k < 3; ++k)
      triangle[k] = index_.Share({corner[k].x, corner[k].y, corner[k].z}, vertices_, corner[k]);
    triangles_.push_back(triangle);
    // "2- Obscuring" is walked as "7- No Walk".
    materials_.push_back(material == 2 ? 7 : material);
  });
}

void Walkmesh::AddPart(const ScenePart& part, Vec3 cellCentre, int openSides) {
  if (part.nodeMesh) AddGroup(*part.nodeMesh, part.partIndex, cellCentre, openSides);
}

// Starting from the first corner needs no empty box. The indices are not checked, so they must lie
// within vertices.
Box FaceBounds(std::span<const Vec3> vertices, const WalkmeshTriangle& triangle) {
  const Vec3 first = vertices[static_cast<std::size_t>(triangle[0])];
  Box b{first, first};
  for (std::size_t k = 1; k < 3; ++k) Extend(b, vertices[static_cast<std::size_t>(triangle[k])]);
  return b;
}

namespace {

// What the tree needs of each face, computed once: its box and, per axis, the
// sum of its three corner coordinates (the sort key, three times the centroid).
struct FaceKeys {
  Box box;
  std::array<float, 3> sum;
};

float Axis(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

class AabbTreeWriter {
public:
  AabbTreeWriter(TextWriter& model, TextWriter& wok, std::span<const Vec3> vertices,
                 std::span<const WalkmeshTriangle> triangles, std::span<const std::int32_t> list)
      : model_(model), wok_(wok) {
    for (std::int32_t f : list) {
      // Keys are indexed by face number, not by place in the list, so they stay right while the
      // list is reordered. A list holding just face 5 makes six entries, five of them unused.
      if (keys_.size() <= static_cast<std::size_t>(f)) keys_.resize(static_cast<std::size_t>(f) + 1);
      const WalkmeshTriangle& t = triangles[static_cast<std::size_t>(f)];
      FaceKeys& k = keys_[static_cast<std::size_t>(f)];
      k.box = FaceBounds(vertices, t);
      for (int axis = 0; axis < 3; ++axis) {
        const float a = Axis(vertices[static_cast<std::size_t>(t[0])], axis);
        const float b = Axis(vertices[static_cast<std::size_t>(t[1])], axis);
        const float c = Axis(vertices[static_cast<std::size_t>(t[2])], axis);
        k.sum[static_cast<std::size_t>(axis)] = a + b + c;
      }
    }
  }

  // Writes this node's line, then both halves, so a parent precedes its children. A leaf carries
  // its face number, an inner node -1; five faces split into 2 and 3 and give nine lines in all.
  void Write(std::span<std::int32_t> list, int depth) {
    Box box;
    for (std::int32_t f : list) Extend(box, keys_[static_cast<std::size_t>(f)].box);
    const std::size_t n = list.size();
    const std::int32_t leaf = n == 1 ? list[0] : -1;

    for (int i = 0; i < depth; ++i) wok_.Char(' ');
    WriteBoxLine(model_, box, leaf);
    WriteBoxLine(wok_, box, leaf);
    if (n <= 1) return;

    const float dx = box.max.x - box.min.x;
    const float dy = box.max.y - box.min.y;
    const float dz = box.max.z - box.min.z;
    // Picks the longest side of the box to split along. Ties favour y over x, and z must be
    // strictly longer than the winner: a 4 by 4 by 4 box is split on y.
    int axis = dx > dy ? 0 : 1;
    if (dz > (axis == 0 ? dx : dy)) axis = 2;
    Sort(list, static_cast<std::size_t>(axis));

    // With at least two faces here, neither half is empty, so the recursion ends. For an odd count
    // the second half gets the extra face.
    const std::size_t half = n / 2;
    Write(list.first(half), depth + 1);
    Write(list.subspan(half), depth + 1);
  }

private:
  static void WriteBoxLine(TextWriter& out, const Box& b, std::int32_t face) {
    // Only x and y are scaled, exactly as in the vertex lines, so boxes and vertices must change
    // together. The leading space also separates the root's numbers from the "aabb" word before
    // them.
    out.Char(' ').Float5(kCellScale * b.min.x).Char(' ').Float5(kCellScale * b.min.y).Char(' ').Float5(b.min.z);
    out.Char(' ').Float5(kCellScale * b.max.x).Char(' ').Float5(kCellScale * b.max.y).Char(' ').Float5(b.max.z);
    out.Char(' ').Int(face).EndLine();
  }

  // Ascending by the sum on the axis, equal sums in list order: each face, in
  // list order, goes before the first earlier face whose sum is strictly
  // greater. A stable sort gives exactly that unless a sum is NaN, which
  // orders nothing; then the insertion itself is done.
  void Sort(std::span<std::int32_t> list, std::size_t axis) {
    auto key = [&](std::int32_t f) { return keys_[static_cast<std::size_t>(f)].sum[axis]; };
    const bool hasNan = std::any_of(list.begin(), list.end(), [&](std::int32_t f) { return std::isnan(key(f)); });
    // A NaN breaks the strict weak ordering that std::stable_sort requires, which would make its
    // behaviour undefined.
    if (!hasNan) {
      std::stable_sort(list.begin(), list.end(), [&](std::int32_t a, std::int32_t b) { return key(a) < key(b); });
      return;
    }
    std::vector<std::int32_t> sorted;
    sorted.reserve(list.size());
    for (std::int32_t f : list) {
      const float s = key(f);
      // No comparison with NaN holds, so a NaN sum is appended at the end and later searches pass
      // over it. Sums 5, NaN, 3 become 3, 5, NaN.
      auto at = std::find_if(sorted.begin(), sorted.end(), [&](std::int32_t e) { return key(e) > s; });
      sorted.insert(at, f);
    }
    std::copy(sorted.begin(), sorted.end(), list.begin());
  }

  TextWriter& model_;
  TextWriter& wok_;
  std::vector<FaceKeys> keys_;
};

}  // namespace

void WriteAabbTree(TextWriter& model, TextWriter& wok, std::span<const Vec3> vertices,
                   std::span<const WalkmeshTriangle> triangles, std::span<std::int32_t> list, int depth) {
  AabbTreeWriter writer(model, wok, vertices, triangles, list);
  writer.Write(list, depth);
}

void WriteWalkmeshNode(TextWriter& model, TextWriter& wok, const Walkmesh& walkmesh, std::string_view modelName) {
  wok.Text("beginwalkmeshgeom ").Line(modelName);

  // Everything up to the tree is the same in both files.
  TextWriter head;
  head.Line("node aabb WOKMAN");
  head.Text("  parent ").Line(modelName);
  head.Line("  position 0.0 0.0 0.0");
  head.Line("  orientation 0 0 0 0");
  head.Line("  wirecolor 0.690196 0.101961 0.101961");
  const std::span<const Vec3> vertices = walkmesh.Vertices();
  head.Text("  verts ").Int(static_cast<std::int64_t>(vertices.size())).EndLine();
  for (const Vec3& v : vertices)
    head.Text("    ").Float5(kCellScale * v.x).Char(' ').Float5(kCellScale * v.y).Char(' ').Float5(v.z).EndLine();
  const std::span<const WalkmeshTriangle> triangles = walkmesh.Triangles();
  const std::span<const std::int32_t> materials = walkmesh.Materials();
  head.Text("  faces ").Int(static_cast<std::int64_t>(triangles.size())).EndLine();
  for (std::size_t f = 0; f < triangles.size(); ++f) {
    const WalkmeshTriangle& t = triangles[f];
    // The corner indices come twice, with the face's number between them and the material last:
    // face 4 with corners 0, 1, 2 and material 7 gives "0 1 2 4 0 1 2 7".
    head.Text("    ").Int(t[0]).Char(' ').Int(t[1]).Char(' ').Int(t[2]).Char(' ').Int(static_cast<std::int64_t>(f));
    head.Char(' ').Int(t[0]).Char(' ').Int(t[1]).Char(' ').Int(t[2]).Char(' ').Int(materials[f]).EndLine();
  }
  head.Text("  aabb");  // the root's line follows on the same line
  model.Text(head.Str());
  wok.Text(head.Str());

  // Starts as 0, 1, 2 and so on, so the number in a leaf is the face's position in the list just
  // written.
  std::vector<std::int32_t> list(triangles.size());
  for (std::size_t f = 0; f < list.size(); ++f) list[f] = static_cast<std::int32_t>(f);
  if (!list.empty()) WriteAabbTree(model, wok, vertices, triangles, list, 0);

  model.Line("endnode");
  wok.Line("endnode");
  wok.Text("endwalkmeshgeom ").Line(modelName);
}

}  // namespace kn
