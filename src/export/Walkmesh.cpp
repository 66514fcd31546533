#include "export/Walkmesh.h"

#include <algorithm>
#include <cmath>

#include "dsres/NodeMesh.h"
#include "export/Grid.h"
#include "export/TextWriter.h"
#include "project/Scene.h"

namespace kn {

namespace {

constexpr float kEdge = 6.0f;  // the cell square is -6 ... 6 in x and y (-5 ... 5 m once scaled)

bool InsideSquare(Vec3 p) { return p.x >= -kEdge && p.x <= kEdge && p.y >= -kEdge && p.y <= kEdge; }

bool Finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The four half-planes in the order they cut: x >= -6, x <= 6, y >= -6, y <= 6.
// A point on the line is inside.
bool InsideOf(int pass, Vec3 p) {
  switch (pass) {
    case 0: return p.x >= -kEdge;
    case 1: return p.x <= kEdge;
    case 2: return p.y >= -kEdge;
    default: return p.y <= kEdge;
  }
}

// Where the edge from the inside vertex a to the outside vertex b meets the
// pass's line, every step rounded to single precision (the build turns
// contraction into fused multiply-adds off, so each product is rounded
// before it is added). In the y passes the interpolated x is held inside the
// square, so that rounding cannot carry a vertex out of it.
Vec3 Cut(int pass, Vec3 a, Vec3 b) {
  const float e = pass % 2 == 0 ? -kEdge : kEdge;
  if (pass < 2) {
    const float t = (e - a.x) / (b.x - a.x);
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    const float ty = t * dy;
    const float tz = t * dz;
    return {e, a.y + ty, a.z + tz};
  }
  const float t = (e - a.y) / (b.y - a.y);
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  const float tx = t * dx;
  const float tz = t * dz;
  const float x = std::clamp(a.x + tx, -kEdge, kEdge);
  return {x, e, a.z + tz};
}

}  // namespace

std::vector<Vec3> ClipToCellSquare(std::span<const Vec3> polygon) {
  std::vector<Vec3> in(polygon.begin(), polygon.end());
  std::vector<Vec3> out;
  for (int pass = 0; pass < 4 && !in.empty(); ++pass) {
    out.clear();
    Vec3 prev = in.back();
    bool prevInside = InsideOf(pass, prev);
    for (const Vec3& cur : in) {
      const bool curInside = InsideOf(pass, cur);
      if (curInside) {
        if (!prevInside) out.push_back(Cut(pass, cur, prev));
        out.push_back(cur);
      } else if (prevInside) {
        out.push_back(Cut(pass, prev, cur));
      }
      prev = cur;
      prevInside = curInside;
    }
    in.swap(out);
  }
  // A vertex equal to the one before it goes, and the last one when it
  // equals the first.
  out.clear();
  for (const Vec3& v : in)
    if (out.empty() || !(v == out.back())) out.push_back(v);
  if (out.size() > 1 && out.back() == out.front()) out.pop_back();
  return out;
}

void Walkmesh::AddGroup(const NodeMesh& mesh, int group, Vec3 cellCentre) {
  if (group < 0 || static_cast<std::size_t>(group) >= mesh.groups.size()) return;
  const TextureGroup& g = mesh.groups[static_cast<std::size_t>(group)];
  ForEachReadableTriangle(g, mesh.vertices.size(), [&](std::size_t t, const std::array<std::size_t, 3>& numbers) {
    const std::int64_t face = std::int64_t{g.firstFace} + static_cast<std::int64_t>(t);
    if (face < 0 || face >= static_cast<std::int64_t>(mesh.faceMaterials.size())) return;
    // The low 16 bits are the material, a signed number; the high 16 bits
    // hold the painted group and are no concern here.
    const auto material =
        static_cast<std::int16_t>(mesh.faceMaterials[static_cast<std::size_t>(face)] & 0xFFFFu);

    std::array<Vec3, 3> corner;
    for (std::size_t k = 0; k < 3; ++k) {
      corner[k] = CellLocalPosition(mesh, mesh.vertices[numbers[k]].position, cellCentre);
      if (!Finite(corner[k])) return;
    }
    const bool inside = InsideSquare(corner[0]) && InsideSquare(corner[1]) && InsideSquare(corner[2]);

    if (material == 0) {
      // Not walkmesh: only what it leaves bare is of interest.
      if (inside) {
        bareGround_ += UpwardArea(corner);
      } else {
        bareGround_ += UpwardArea(ClipToCellSquare(corner));
      }
      return;
    }
    // "2- Obscuring" is walked as "7- No Walk".
    const std::int32_t stored = material == 2 ? 7 : material;
    auto keep = [&](Vec3 a, Vec3 b, Vec3 c) {
      WalkmeshTriangle triangle;
      const Vec3 corners[3] = {a, b, c};
      for (std::size_t k = 0; k < 3; ++k)
        triangle[k] = index_.Share({corners[k].x, corners[k].y, corners[k].z}, vertices_, corners[k]);
      triangles_.push_back(triangle);
      materials_.push_back(stored);
    };
    if (inside) {
      keep(corner[0], corner[1], corner[2]);
      return;
    }
    const std::vector<Vec3> polygon = ClipToCellSquare(corner);
    if (polygon.size() < 3) return;
    // Cut points of absurdly large coordinates may overflow; such a face goes.
    if (!std::all_of(polygon.begin(), polygon.end(), Finite)) return;
    for (std::size_t k = 1; k + 1 < polygon.size(); ++k) keep(polygon[0], polygon[k], polygon[k + 1]);
  });
}

double UpwardArea(std::span<const Vec3> polygon) {
  if (polygon.size() < 3) return 0;
  double twice = 0;
  for (std::size_t k = 0; k < polygon.size(); ++k) {
    const Vec3& a = polygon[k];
    const Vec3& b = polygon[(k + 1) % polygon.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return twice > 0 ? twice / 2 : 0;
}

void Walkmesh::AddPart(const ScenePart& part, Vec3 cellCentre) {
  if (part.nodeMesh) AddGroup(*part.nodeMesh, part.partIndex, cellCentre);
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

  void Write(std::span<std::int32_t> list, int depth) {
    Box box;
    for (std::int32_t f : list) Extend(box, keys_[static_cast<std::size_t>(f)].box);
    const std::size_t n = list.size();
    const std::int32_t leaf = n == 1 ? list[0] : -1;

    // The same line in both files, the walkmesh's indented by the depth.
    line_.Clear();
    WriteBoxLine(line_, box, leaf);
    model_.Text(line_.Str());
    wok_.Spaces(static_cast<std::size_t>(depth));
    wok_.Text(line_.Str());
    if (n <= 1) return;

    const float dx = box.max.x - box.min.x;
    const float dy = box.max.y - box.min.y;
    const float dz = box.max.z - box.min.z;
    int axis = dx > dy ? 0 : 1;
    if (dz > (axis == 0 ? dx : dy)) axis = 2;
    Sort(list, static_cast<std::size_t>(axis));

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
  TextWriter line_;
  std::vector<FaceKeys> keys_;
};

}  // namespace

void WriteAabbTree(TextWriter& model, TextWriter& wok, std::span<const Vec3> vertices,
                   std::span<const WalkmeshTriangle> triangles, std::span<std::int32_t> list, int depth) {
  AabbTreeWriter writer(model, wok, vertices, triangles, list);
  writer.Write(list, depth);
}

void WriteWalkmeshNode(TextWriter& model, TextWriter& wok, const Walkmesh& walkmesh, std::string_view modelName) {
  // Room for all of it at once, so that the texts do not grow piece by
  // piece (the sizes of the lines about as they come out).
  {
    const std::size_t verts = walkmesh.Vertices().size(), faces = walkmesh.Triangles().size();
    std::size_t depth = 1;
    while ((std::size_t{1} << depth) < faces) ++depth;
    const std::size_t lines = 48 * verts + 56 * faces + 2 * faces * 80 + 1024;
    model.Reserve(model.Size() + lines + 4096);
    wok.Reserve(wok.Size() + lines + 2 * faces * depth);
  }
  wok.Text("beginwalkmeshgeom ").Line(modelName);

  // Everything up to the tree is the same in both files.
  TextWriter head;
  head.Line("node aabb wokman");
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
    head.Text("    ").Int(t[0]).Char(' ').Int(t[1]).Char(' ').Int(t[2]).Char(' ').Int(static_cast<std::int64_t>(f));
    head.Char(' ').Int(t[0]).Char(' ').Int(t[1]).Char(' ').Int(t[2]).Char(' ').Int(materials[f]).EndLine();
  }
  head.Text("  aabb");  // the root's line follows on the same line
  model.Text(head.Str());
  wok.Text(head.Str());

  std::vector<std::int32_t> list(triangles.size());
  for (std::size_t f = 0; f < list.size(); ++f) list[f] = static_cast<std::int32_t>(f);
  if (!list.empty()) WriteAabbTree(model, wok, vertices, triangles, list, 0);

  model.Line("endnode");
  wok.Line("endnode");
  wok.Text("endwalkmeshgeom ").Line(modelName);
}

}  // namespace kn
