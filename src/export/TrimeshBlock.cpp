#include "export/TrimeshBlock.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "dsres/AspectMesh.h"
#include "dsres/NodeMesh.h"
#include "export/Grid.h"
#include "export/PlaceableModel.h"
#include "export/TextWriter.h"

namespace kn {

void WriteTrimeshNode(TextWriter& out, int node, std::string_view parent, std::string_view bitmap,
                      std::span<const TrimeshVertex> vertices, std::span<const TrimeshFace> faces) {
  out.Text("node trimesh node").Int(node).EndLine();
  out.Text("  parent ").Text(parent).EndLine();
  out.Line("  position 0 0 0");
  out.Line("  orientation 0 0 0 0");
  out.Line("  scale 1.0");
  out.Line("  shininess 1.0");
  out.Line("  diffuse 1 1 1");
  out.Line("  ambient 1 1 1");
  out.Line("  specular 0 0 0");
  out.Line("  selfillumcolor 0 0 0");
  out.Line("  alpha 1.0");
  out.Text("  bitmap ").Text(bitmap).EndLine();

  out.Text("  verts ").Int(static_cast<std::int64_t>(vertices.size())).EndLine();
  for (const TrimeshVertex& v : vertices)
    out.Text("    ").Float(v.x).Char(' ').Float(v.y).Char(' ').Float(v.z).EndLine();

  out.Text("  faces ").Int(static_cast<std::int64_t>(faces.size())).EndLine();
  for (const TrimeshFace& f : faces) {
    // The vertex indices serve as the texture-vertex indices too. The fourth
    // field is a bit mask of smoothing groups: every face is in group 1, so
    // that faces meeting at a shared vertex are smoothed across (vertices of
    // one position with other texture coordinates stay apart). The material
    // is always 1.
    out.Text("    ").Int(f[0]).Char(' ').Int(f[1]).Char(' ').Int(f[2]).Text(" 1");
    out.Char(' ').Int(f[0]).Char(' ').Int(f[1]).Char(' ').Int(f[2]).Text(" 1").EndLine();
  }

  out.Text("  tverts ").Int(static_cast<std::int64_t>(vertices.size())).EndLine();
  for (const TrimeshVertex& v : vertices)
    out.Text("    ").Float(v.u).Char(' ').Float(v.v).Text(" 0.000000").EndLine();
  out.Line("endnode");
}

void WriteModelHeader(TextWriter& out, std::string_view title, std::string_view modelName,
                      std::string_view classification) {
  out.Text("# ").Line(title);
  out.Text("filedependancy ").Text(modelName).Line(".max");
  out.Text("newmodel ").Line(modelName);
  out.Text("setsupermodel ").Text(modelName).Line(" NULL");
  out.Text("classification ").Line(classification);
  out.Line("setanimationscale 1");
  out.Text("beginmodelgeom ").Line(modelName);
  out.Text("node dummy ").Line(modelName);
  out.Line("  parent NULL");
  out.Line("endnode");
}

void WriteModelFooter(TextWriter& out, std::string_view modelName) {
  out.Text("endmodelgeom ").Line(modelName);
  out.Text("donemodel ").Line(modelName);
}

Vec3 CellLocalPosition(const NodeMesh& mesh, Vec3 vertex, Vec3 cellCentre) {
  const Vec3 w = RotateVector(vertex, mesh.orientation);
  return {(mesh.position.x - cellCentre.x) + w.x, (mesh.position.y - cellCentre.y) + w.y, w.z + mesh.position.z};
}

namespace {

// Cut away on a closed side: decided on three times the centroid.
bool ClippedAway(float sx, float sy, int openSides) {
  return (sx <= -18.0f && (openSides & 1) == 0) || (sx > 18.0f && (openSides & 2) == 0) ||
         (sy <= -18.0f && (openSides & 4) == 0) || (sy > 18.0f && (openSides & 8) == 0);
}

}  // namespace

int WriteNodeGroupTrimeshes(TextWriter& out, const NodeMesh& mesh, std::string_view parent, int nextNode,
                            Vec3 cellCentre, int openSides, float horizontalScale, const GroupBitmap& bitmapOf,
                            Box* extent, const GroupWritten& written) {
  std::vector<TrimeshVertex> kept;
  std::vector<TrimeshFace> faces;
  ExactTupleIndex<5> index;
  for (const TextureGroup& group : mesh.groups) {
    kept.clear();
    faces.clear();
    index.Clear();
    index.Reserve(ReadableTriangleCount(group) * 3);
    ForEachReadableTriangle(group, mesh.vertices.size(), [&](std::size_t, const std::array<std::size_t, 3>& numbers) {
      TrimeshVertex corner[3];
      for (std::size_t k = 0; k < 3; ++k) {
        const NodeVertex& vertex = mesh.vertices[numbers[k]];
        const Vec3 p = CellLocalPosition(mesh, vertex.position, cellCentre);
        corner[k] = {p.x, p.y, p.z, vertex.u, vertex.v};
      }
      const float sx = corner[0].x + corner[1].x + corner[2].x;
      const float sy = corner[0].y + corner[1].y + corner[2].y;
      if (ClippedAway(sx, sy, openSides)) return;
      TrimeshFace face;
      for (std::size_t k = 0; k < 3; ++k) {
        const TrimeshVertex& c = corner[k];
        face[k] = index.Share({c.x, c.y, c.z, c.u, c.v}, kept, c);
      }
      faces.push_back(face);
    });
    if (kept.empty() || faces.empty()) continue;  // nothing in this cell: no node number used

    // x and y are scaled only when written; the sharing above compares the
    // unscaled values.
    for (TrimeshVertex& v : kept) {
      v.x = horizontalScale * v.x;
      v.y = horizontalScale * v.y;
      if (extent) Extend(*extent, Vec3{v.x, v.y, v.z});
    }
    WriteTrimeshNode(out, nextNode++, parent, bitmapOf(mesh, group), kept, faces);
    if (written) written(mesh, group, kept, faces);
  }
  return nextNode;
}

namespace {

// The corners a sub-mesh's vertices are read from: weighted corners when it
// has them, otherwise plain corners with the positions at their vertex numbers.
struct CornerSource {
  const SubMesh& sub;
  std::size_t Count() const {
    return sub.weightedCorners.empty() ? sub.corners.size() : sub.weightedCorners.size();
  }
  // None when the corner's vertex number lies past the positions.
  std::optional<Vec3> Position(std::size_t c) const {
    if (!sub.weightedCorners.empty()) return sub.weightedCorners[c].position;
    const std::uint32_t vertex = sub.corners[c].vertex;
    if (vertex >= sub.positions.size()) return std::nullopt;
    return sub.positions[vertex];
  }
  std::pair<float, float> Uv(std::size_t c) const {
    if (!sub.weightedCorners.empty()) return {sub.weightedCorners[c].u, sub.weightedCorners[c].v};
    return {sub.corners[c].u, sub.corners[c].v};
  }
};

}  // namespace

int WriteAspectMaterialTrimeshes(TextWriter& out, const AspectMesh& mesh, std::string_view parent, int firstNode,
                                 const TextureBitmap& bitmapOf) {
  int node = firstNode;
  std::vector<TrimeshVertex> vertices;
  std::vector<TrimeshFace> faces;
  for (const SubMesh& sub : mesh.subMeshes) {
    const CornerSource source{sub};
    const std::size_t cornerCount = source.Count();
    std::uint64_t faceStart = 0;  // the material's faces follow those of the earlier materials
    for (std::size_t m = 0; m < sub.materials.size(); ++m) {
      const AspectMaterial& material = sub.materials[m];
      const std::uint64_t start = m < sub.cornerStart.size() ? sub.cornerStart[m] : 0;
      const std::uint64_t span = m < sub.cornerSpan.size() ? sub.cornerSpan[m] : 0;

      // Only the corners the sub-mesh holds can be written; a corner whose
      // position cannot be read stays in place at the origin so that the
      // face numbers keep pointing at the right vertices.
      vertices.clear();
      for (std::uint64_t c = start; c < start + span && c < cornerCount; ++c) {
        const std::size_t i = static_cast<std::size_t>(c);
        const Vec3 p = source.Position(i).value_or(Vec3{});
        const auto [u, v] = source.Uv(i);
        vertices.push_back({mesh.offset.x + mesh.scale * p.x, mesh.offset.y + mesh.scale * p.y,
                            mesh.offset.z + mesh.scale * p.z, u, v});
      }

      faces.clear();
      const std::uint64_t faceEnd = faceStart + material.faceCount;
      for (std::uint64_t f = faceStart; f < faceEnd && f < sub.faces.size(); ++f) {
        const auto& corners = sub.faces[static_cast<std::size_t>(f)];
        // Written as stored, as signed numbers.
        faces.push_back({static_cast<std::int32_t>(corners[0]), static_cast<std::int32_t>(corners[1]),
                         static_cast<std::int32_t>(corners[2])});
      }
      faceStart = faceEnd;

      const std::string bitmap =
          material.textureIndex < mesh.textureNames.size() ? bitmapOf(mesh.textureNames[material.textureIndex]) : "";
      WriteTrimeshNode(out, node++, parent, bitmap, vertices, faces);
    }
  }
  return node;
}

Box AspectBounds(const AspectMesh& mesh) {
  Box box;
  // Aspects of the expansion number their sub-meshes from 0, which leaves
  // record 0 empty: the box comes from the first record that holds corners.
  for (const SubMesh& sub : mesh.subMeshes) {
    const CornerSource source{sub};
    if (source.Count() == 0) continue;
    for (std::size_t c = 0; c < source.Count(); ++c) {
      const std::optional<Vec3> p = source.Position(c);
      if (!p) continue;
      Extend(box, *p);
    }
    break;
  }
  return box;
}

}  // namespace kn
