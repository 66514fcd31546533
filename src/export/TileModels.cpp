#include "export/TileModels.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "dsres/Archives.h"
#include "dsres/ExportRun.h"
#include "dsres/PreparedTextures.h"
#include "dsres/ResourceArchive.h"
#include "dsres/TextureExport.h"
#include "dsres/TextureResRef.h"
#include "export/Minimap.h"
#include "export/TextWriter.h"
#include "export/Walkmesh.h"
#include "platform/FileSink.h"
#include "project/Project.h"

namespace kn {

namespace {

GroupBitmap ArchiveBitmaps(const ArchiveSet& archives) {
  return [&archives](const NodeMesh& mesh, const TextureGroup& group) -> std::string {
    const ResourceEntry* entry = FindNodeTexture(archives, group.textureName, mesh.textureSet);
    return entry ? TextureResRef(entry->name) : std::string();
  };
}

}  // namespace

std::vector<TileCell> TileCells(const Tile& tile, const Box& box) {
  std::vector<TileCell> cells;
  for (int i = 0; i < tile.columns; ++i) {
    for (int j = 0; j < tile.rows; ++j)
      cells.push_back({i, j, CellNumber(tile, i, j), CellCentre(box, i, j), OpenSides(tile, i, j)});
  }
  return cells;
}

SceneReach::SceneReach(const SceneList& scene) {
  reachOfPart_.reserve(scene.size());
  const NodeMesh* last = nullptr;
  for (const ScenePart& part : scene) {
    const NodeMesh* mesh = part.nodeMesh.get();
    if (mesh && mesh == last) {
      reachOfPart_.push_back(reachOfPart_.back());
      continue;
    }
    last = mesh;
    Reach reach;
    if (mesh) {
      reach.finite = true;
      reach.positionX = mesh->position.x;
      reach.positionY = mesh->position.y;
      reach.minX = reach.minY = INFINITY;
      reach.maxX = reach.maxY = -INFINITY;
      for (const NodeVertex& v : mesh->vertices) {
        const Vec3 w = RotateVector(v.position, mesh->orientation);
        if (!std::isfinite(w.x) || !std::isfinite(w.y)) {
          reach.finite = false;
          break;
        }
        reach.minX = std::min(reach.minX, w.x);
        reach.maxX = std::max(reach.maxX, w.x);
        reach.minY = std::min(reach.minY, w.y);
        reach.maxY = std::max(reach.maxY, w.y);
      }
      if (mesh->vertices.empty()) reach.finite = false;
    }
    reachOfPart_.push_back(reach);
  }
}

std::optional<SceneReach::Local> SceneReach::LocalReach(std::size_t part, const TileCell& cell) const {
  if (part >= reachOfPart_.size() || !reachOfPart_[part].finite) return std::nullopt;
  const Reach& r = reachOfPart_[part];
  // The same single-precision sums as CellLocalPosition.
  const float dx = r.positionX - cell.centre.x;
  const float dy = r.positionY - cell.centre.y;
  Local local{dx + r.minX, dx + r.maxX, dy + r.minY, dy + r.maxY};
  if (!std::isfinite(local.loX) || !std::isfinite(local.hiX) || !std::isfinite(local.loY) ||
      !std::isfinite(local.hiY))
    return std::nullopt;
  return local;
}

bool SceneReach::MissesTrimeshes(std::size_t part, const TileCell& cell) const {
  const auto r = LocalReach(part, cell);
  if (!r) return false;
  // A triangle is clipped on three times its centroid: at or below -18 on a
  // closed -x side, above 18 on a closed +x side. Corners all at or below -6
  // sum to at most -18; corners all above 7 sum to more than 18 whatever the
  // rounding.
  const int open = cell.openSides;
  return ((open & 1) == 0 && r->hiX <= -6.0f) || ((open & 2) == 0 && r->loX > 7.0f) ||
         ((open & 4) == 0 && r->hiY <= -6.0f) || ((open & 8) == 0 && r->loY > 7.0f);
}

bool SceneReach::MissesWalkmesh(std::size_t part, const TileCell& cell) const {
  const auto r = LocalReach(part, cell);
  if (!r) return false;
  // The walkmesh cuts every face to the cell's square: nothing is left of a
  // face whose corners all lie beyond one of its sides.
  return r->hiX < -6.0f || r->loX > 6.0f || r->hiY < -6.0f || r->loY > 6.0f;
}

CellModel BuildCellModel(const SceneList& scene, const TileCell& cell, std::string_view modelName,
                         const GroupBitmap& bitmapOf, const SceneReach* reach, const GroupTexture* textureOf) {
  TextWriter model;
  WriteModelHeader(model, "Kestrel NWN Tile Model", modelName, "tile");
  Walkmesh walkmesh;
  Box extent;  // of the trimeshes' vertices as written
  // The minimap draws what the model holds: every face of every trimesh as written.
  std::vector<TopDownTriangle> seen;
  GroupWritten written;
  if (textureOf) {
    written = [&seen, textureOf](const NodeMesh& mesh, const TextureGroup& group,
                                 std::span<const TrimeshVertex> vertices, std::span<const TrimeshFace> faces) {
      const RasterTexture* texture = (*textureOf)(mesh, group);
      for (const TrimeshFace& face : faces) {
        TopDownTriangle& t = seen.emplace_back();
        t.texture = texture;
        for (std::size_t k = 0; k < 3; ++k) {
          const TrimeshVertex& v = vertices[static_cast<std::size_t>(face[k])];
          t.corners[k] = {v.x, v.y, v.z, v.u, v.v};
        }
      }
    };
  }
  int node = 0;
  for (std::size_t p = 0; p < scene.size(); ++p) {
    const ScenePart& part = scene[p];
    if (!part.nodeMesh) continue;
    // Part 0 of a mesh stands for the placed node: all its groups at once. A
    // node that keeps nothing in the cell writes nothing and takes no number.
    if (part.partIndex == 0 && !(reach && reach->MissesTrimeshes(p, cell)))
      node = WriteNodeGroupTrimeshes(model, *part.nodeMesh, modelName, node, cell.centre, cell.openSides,
                                     kCellScale, bitmapOf, &extent, written);
    if (!(reach && reach->MissesWalkmesh(p, cell))) walkmesh.AddPart(part, cell.centre);
  }
  const bool any = extent.min.x <= extent.max.x;
  WriteTileLights(model, modelName, any ? extent.max.z : 0.0f);
  CellModel result;
  const float farthest = any ? std::fmax(std::fmax(-extent.min.x, extent.max.x), std::fmax(-extent.min.y, extent.max.y))
                             : 0.0f;
  result.overhang = std::max(farthest - 5.0f, 0.0f);
  result.bareGround = static_cast<float>(walkmesh.BareGround() * kCellScale * kCellScale);
  if (textureOf) result.minimap = RenderMinimap(seen);
  if (!walkmesh.Empty()) {
    TextWriter wok;
    WriteWalkmeshNode(model, wok, walkmesh, modelName);
    result.walkmesh = wok.Take();
  }
  WriteModelFooter(model, modelName);
  result.model = model.Take();
  return result;
}

// Every tile carries the two main lights and the two source lights that its
// tileset file switches on (MainLight1/2, SourceLight1/2 = 1), named as NWN
// finds them: the model's name followed by ml1, ml2 (main lights) and sl1,
// sl2 (source lights). The sources:
//   - the community wiki's tileset pages (nwn.wiki, "Tilesets" and the
//     tileset tutorial's "Tile Model Parts": "each light will be prefixed
//     with the tile name ... suffixed with either ml or sl for mainlight or
//     sourcelight ... followed by the light index, 1 or 2", the lights'
//     colours being chosen per tile in the toolset);
//   - the NWN1 Custom Content Guide's "Aurora D Light" (ccg.dladventures.com):
//     ml1 and ml2 are light nodes, sl1 and sl2 "can be a simple helper
//     instead" (a dummy), tile lights have the lowest priority, 5, and fading
//     lights suit tilesets;
//   - the light node's properties as "Worlds of NeverWinter" documents them
//     (wnwn.net/mdl/light_node.html).
// The colour stays black: the toolset's tile lighting sets it. The lights
// hang 5 m above the tile's highest point, a quarter of the tile in from
// opposite corners, so that their radius of 14 m reaches all of it; the
// source lights sit below them, 1 m above the tile's highest point.
void WriteTileLights(TextWriter& out, std::string_view modelName, float top) {
  if (!std::isfinite(top)) top = 0;
  for (int i = 1; i <= 2; ++i) {
    const float at = i == 1 ? -2.5f : 2.5f;
    out.Text("node light ").Text(modelName).Text("ml").Int(i).EndLine();
    out.Text("  parent ").Line(modelName);
    out.Text("  position ").Float(at).Char(' ').Float(at).Char(' ').Float(top + 5.0f).EndLine();
    out.Line("  orientation 0 0 0 0");
    out.Line("  wirecolor 1 1 1");
    out.Line("  radius 14.0");
    out.Line("  multiplier 1.0");
    out.Line("  color 0 0 0");
    out.Line("  ambientonly 0");
    out.Line("  isdynamic 0");
    out.Line("  affectdynamic 1");
    out.Line("  shadow 0");
    out.Line("  lightpriority 5");
    out.Line("  fadinglight 1");
    out.Line("endnode");
  }
  for (int i = 1; i <= 2; ++i) {
    const float at = i == 1 ? -2.5f : 2.5f;
    out.Text("node dummy ").Text(modelName).Text("sl").Int(i).EndLine();
    out.Text("  parent ").Line(modelName);
    out.Text("  position ").Float(at).Char(' ').Float(at).Char(' ').Float(top + 1.0f).EndLine();
    out.Line("  orientation 0 0 0 0");
    out.Line("endnode");
  }
}

std::optional<CellNotice> NoticeOf(const CellModel& cell, std::string_view modelName) {
  CellNotice notice;
  notice.model = modelName;
  if (cell.overhang > kOverhangNoticed) notice.overhang = cell.overhang;
  if (cell.bareGround >= kBareGroundNoticed) notice.bareGround = cell.bareGround;
  if (notice.overhang == 0 && notice.bareGround == 0) return std::nullopt;
  return notice;
}

std::vector<std::string> NoticeLines(const std::vector<CellNotice>& notices) {
  constexpr std::size_t kNamesShown = 3;
  std::vector<std::string> lines;
  for (int kind = 0; kind < 2; ++kind) {
    TextWriter line;
    std::size_t count = 0;
    for (const CellNotice& n : notices) {
      const float value = kind == 0 ? n.overhang : n.bareGround;
      if (value == 0) continue;
      if (++count > kNamesShown) continue;
      line.Text(count == 1 ? "Warning: " : "; ").Text(n.model).Text(": ");
      if (kind == 0) {
        // One decimal, rounded up (a thousandth of a tenth aside) so that a
        // reach just past the limit never shows as 0.5.
        const float tenths = std::ceil(value * 10.0f - 1e-3f);
        line.Text("geometry reaches ").Fixed(static_cast<double>(tenths) / 10.0, 1).Text(" m beyond the tile");
      } else {
        line.Int(static_cast<std::int64_t>(std::lround(value))).Text(" m\u00b2 of ground without walkmesh");
      }
    }
    if (count == 0) continue;
    if (count > kNamesShown) line.Text("; \u2026 (").Int(static_cast<std::int64_t>(count)).Text(" tiles)");
    lines.push_back(line.Take());
  }
  return lines;
}

bool WriteCellFiles(const SceneList& scene, const TileCell& cell, std::string_view name, const GroupBitmap& bitmapOf,
                    const GroupTexture& textureOf, const SceneReach& reach, ExportRun& run) {
  const CellModel text = BuildCellModel(scene, cell, name, bitmapOf, &reach, &textureOf);
  const std::string base(name);
  if (!run.files.Write(base + ".mdl", text.model)) return false;
  if (text.walkmesh && !run.files.Write(base + ".wok", *text.walkmesh)) return false;
  if (!run.files.Write(MinimapName(name) + ".tga", EncodeMinimapTga(*text.minimap))) return false;
  if (auto notice = NoticeOf(text, name)) run.notices.push_back(std::move(*notice));
  return true;
}

void WriteTileModels(Tile& tile, ExportRun& run, std::string_view baseName, const ArchiveSet& archives,
                     NodeMeshMemo* memo) {
  SceneList scene = LoadTileScene(tile, archives, nullptr, memo, &run.log);
  if (scene.empty()) return;
  const Box box = UpdateTileExtent(tile, &scene, archives);
  const GroupBitmap bitmapOf = ArchiveBitmaps(archives);
  const SceneReach reach(scene);
  // The textures go out once per tile, also for nodes that have no geometry
  // in any cell, and before the cells: the minimaps draw them as prepared
  // from what the texture export reads. A run of a build shares the build's
  // prepared textures; any other prepares its own.
  PreparedTextures own;
  PreparedTextures& prepared = run.prepared ? *run.prepared : own;
  PreparedTextures* const given = run.prepared;
  run.prepared = &prepared;
  for (const ScenePart& part : scene)
    if (part.nodeMesh && part.partIndex == 0) ExportNodeTextures(*part.nodeMesh, run, archives);
  run.prepared = given;
  // Each group's texture looked up once for all cells of the tile.
  std::unordered_map<const TextureGroup*, const RasterTexture*> textures;
  const GroupTexture textureOf = [&](const NodeMesh& mesh, const TextureGroup& group) {
    auto [it, added] = textures.try_emplace(&group, nullptr);
    if (added)
      it->second = prepared.Get(archives.terrain, FindNodeTexture(archives, group.textureName, mesh.textureSet));
    return it->second;
  };
  const std::string base = LowerResRef(baseName);
  for (const TileCell& cell : TileCells(tile, box)) {
    const std::string name = base + "_" + std::to_string(cell.number);
    // A failed write is kept by the store, which the build looks at; the
    // tile's files stop with it.
    if (!WriteCellFiles(scene, cell, name, bitmapOf, textureOf, reach, run)) break;
  }
  ReleaseScene(scene);
}

}  // namespace kn
