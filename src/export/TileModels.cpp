#include "export/TileModels.h"

#include "dsres/ResourceArchive.h"
#include "dsres/Textures.h"
#include "export/TextWriter.h"
#include "export/Walkmesh.h"
#include "platform/Files.h"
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

int WriteNodeTrimeshes(TextWriter& out, const NodeMesh& mesh, std::string_view parent, int nextNode,
                       Vec3 cellCentre, int openSides, float horizontalScale, const ArchiveSet& archives) {
  return WriteNodeGroupTrimeshes(out, mesh, parent, nextNode, cellCentre, openSides, horizontalScale,
                                 ArchiveBitmaps(archives));
}

std::vector<TileCell> TileCells(const Tile& tile, const TileBox& box) {
  std::vector<TileCell> cells;
  for (int i = 0; i < tile.columns; ++i) {
    for (int j = 0; j < tile.rows; ++j)
      cells.push_back({i, j, CellNumber(tile, i, j), CellCentre(box, i, j), OpenSides(tile, i, j)});
  }
  return cells;
}

CellModel BuildCellModel(const SceneList& scene, const TileCell& cell, std::string_view modelName,
                         const GroupBitmap& bitmapOf) {
  TextWriter model;
  WriteModelHeader(model, "Kestrel NWN Tile Model", modelName, "tile");
  Walkmesh walkmesh;
  int node = 0;
  for (const ScenePart& part : scene) {
    if (!part.nodeMesh) continue;
    // Part 0 of a mesh stands for the placed node: all its groups at once.
    if (part.partIndex == 0)
      node = WriteNodeGroupTrimeshes(model, *part.nodeMesh, modelName, node, cell.centre, cell.openSides,
                                     kCellScale, bitmapOf);
    walkmesh.AddPart(part, cell.centre, cell.openSides);
  }
  CellModel result;
  if (!walkmesh.Empty()) {
    TextWriter wok;
    WriteWalkmeshNode(model, wok, walkmesh, modelName);
    result.walkmesh = wok.Take();
  }
  WriteModelFooter(model, modelName);
  result.model = model.Take();
  return result;
}

void WriteTileModels(Tile& tile, const std::filesystem::path& folder, std::string_view baseName,
                     const ArchiveSet& archives) {
  SceneList scene = LoadTileScene(tile, archives);
  if (scene.empty()) return;
  const TileBox box = UpdateTileExtent(tile, &scene, archives);
  const GroupBitmap bitmapOf = ArchiveBitmaps(archives);
  for (const TileCell& cell : TileCells(tile, box)) {
    const std::string name = std::string(baseName) + "_" + std::to_string(cell.number);
    const CellModel text = BuildCellModel(scene, cell, name, bitmapOf);
    // A cell whose model cannot be written is skipped with its walkmesh and,
    // for the first cell, the texture export.
    if (!WriteFileAtomically(folder / (name + ".mdl"), text.model)) continue;
    if (text.walkmesh) WriteFileAtomically(folder / (name + ".wok"), *text.walkmesh);  // not reported
    // The textures go out once per tile, with the first cell, also for nodes
    // that have no geometry in it.
    if (cell.column == 0 && cell.row == 0) {
      for (const ScenePart& part : scene)
        if (part.nodeMesh && part.partIndex == 0) ExportNodeTextures(*part.nodeMesh, folder, archives);
    }
  }
  ReleaseScene(scene);
}

}  // namespace kn
