#include "export/PlaceableModel.h"

#include <cmath>

#include "dsres/AspectMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/TextureExport.h"
#include "dsres/TextureResRef.h"
#include "export/TextWriter.h"
#include "export/TrimeshBlock.h"
#include "platform/FileSink.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

int WriteAspectTrimeshes(TextWriter& out, const AspectMesh& mesh, std::string_view parent, int firstNode) {
  // The bitmap is the name the texture's .tga is written under, whether or
  // not the texture itself can be exported.
  return WriteAspectMaterialTrimeshes(out, mesh, parent, firstNode,
                                      [](std::string_view name) { return TextureResRef(name); });
}

namespace {

void Vertex(TextWriter& out, float x, float y, float z) {
  out.Text("    ").Float(x).Char(' ').Float(y).Char(' ').Float(z).EndLine();
}

void UsePoint(TextWriter& out, std::string_view modelName, int number, float x, float y, float z) {
  out.Text("node dummy ").Text(modelName).Text("_pwk_use0").Int(number).EndLine();
  out.Text("  parent ").Text(modelName).Line("_pwk");
  out.Text("  position ").Float(x).Char(' ').Float(y).Char(' ').Float(z).EndLine();
  out.Line("  orientation 0 0 0 0");
  out.Line("endnode");
}

}  // namespace

// The layout follows what NWN's placeables carry and the public tools write
// (the community wiki's "Model Special Nodes" page, nwn.wiki/display/NWN1/
// Model+Special+Nodes: "the only dummy in placeable walkmeshes are use nodes
// ... up to two use nodes ... the character will walk to the closest one";
// the NeverBlender add-on's placeable set-up, github.com/Symmetric/neverblender:
// a dummy <model>_pwk under the model, the mesh <model>_wg and the dummies
// *_pwk_use01 and *_pwk_use02 under it, the use points in front of and behind
// the placeable; pwk files exported by NWmax, whose face lines are
// "a b c 1 0 0 0 7", material 7 being "Nonwalk"). The game takes any node
// whose name ends in _pwk_use01 or _pwk_use02 as a use point.
std::optional<std::string> PlaceableWalkmeshText(const AspectMesh& mesh, std::string_view modelName) {
  Box box;
  bool any = false;
  for (const SubMesh& sub : mesh.subMeshes) {
    const std::size_t count = sub.weightedCorners.empty() ? sub.corners.size() : sub.weightedCorners.size();
    for (std::size_t c = 0; c < count; ++c) {
      Vec3 p;
      if (!sub.weightedCorners.empty()) {
        p = sub.weightedCorners[c].position;
      } else if (sub.corners[c].vertex < sub.positions.size()) {
        p = sub.positions[sub.corners[c].vertex];
      } else {
        continue;  // the model writes such a corner at the origin; it blocks nothing
      }
      // Placed as the model's vertices are.
      const Vec3 placed{mesh.offset.x + mesh.scale * p.x, mesh.offset.y + mesh.scale * p.y,
                        mesh.offset.z + mesh.scale * p.z};
      if (!std::isfinite(placed.x) || !std::isfinite(placed.y) || !std::isfinite(placed.z)) continue;
      if (!any) box = {placed, placed};
      Extend(box, placed);
      any = true;
    }
  }
  if (!any) return std::nullopt;

  TextWriter out;
  out.Line("# Kestrel NWN Placeable Walkmesh");
  out.Text("node dummy ").Text(modelName).Line("_pwk");
  out.Text("  parent ").Line(modelName);
  out.Line("  position 0 0 0");
  out.Line("  orientation 0 0 0 0");
  out.Line("endnode");
  out.Text("node trimesh ").Text(modelName).Line("_wg");
  out.Text("  parent ").Text(modelName).Line("_pwk");
  out.Line("  position 0 0 0");
  out.Line("  orientation 0 0 0 0");
  out.Line("  bitmap NULL");
  // Corner i has max x when bit 1 is set, max y with bit 2, max z with bit 4.
  out.Line("  verts 8");
  for (int i = 0; i < 8; ++i)
    Vertex(out, (i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y, (i & 4) ? box.max.z : box.min.z);
  // Two triangles a side, counter-clockwise seen from outside.
  static constexpr int kFaces[12][3] = {{0, 2, 3}, {0, 3, 1},   // bottom, -z
                                        {4, 5, 7}, {4, 7, 6},   // top, +z
                                        {0, 1, 5}, {0, 5, 4},   // -y
                                        {2, 6, 7}, {2, 7, 3},   // +y
                                        {0, 4, 6}, {0, 6, 2},   // -x
                                        {1, 3, 7}, {1, 7, 5}};  // +x
  out.Line("  faces 12");
  for (const auto& f : kFaces)
    out.Text("    ").Int(f[0]).Char(' ').Int(f[1]).Char(' ').Int(f[2]).Line(" 1 0 0 0 7");
  out.Line("endnode");
  // Half a metre in front of (-y) and behind (+y) the box, on its floor.
  const float middleX = 0.5f * (box.min.x + box.max.x);
  UsePoint(out, modelName, 1, middleX, box.min.y - 0.5f, box.min.z);
  UsePoint(out, modelName, 2, middleX, box.max.y + 0.5f, box.min.z);
  return out.Take();
}

void WritePlaceableModel(const Placeable& placeable, ExportRun& run, std::string_view modelName,
                         const ArchiveSet& archives) {
  SceneList scene = LoadPlaceableScene(placeable, archives, nullptr, &run.log);
  if (scene.empty() || !scene.front().aspectMesh) {
    ReleaseScene(scene);
    return;
  }
  const AspectMesh& mesh = *scene.front().aspectMesh;
  const std::string name = LowerResRef(modelName);

  TextWriter out;
  WriteModelHeader(out, "Kestrel NWN Placeable Model", name, "character");
  WriteAspectTrimeshes(out, mesh, name, 0);
  WriteModelFooter(out, name);

  // A model that cannot be written takes its walkmesh and textures with it;
  // the store keeps the failure for the build.
  if (run.files.Write(name + ".mdl", out.Str())) {
    const std::optional<std::string> walkmesh = PlaceableWalkmeshText(mesh, name);
    if (!walkmesh || run.files.Write(name + ".pwk", *walkmesh)) ExportAspectTextures(mesh, run, archives);
  }
  ReleaseScene(scene);
}

}  // namespace kn
