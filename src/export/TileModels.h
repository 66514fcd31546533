#pragma once
// Every grid cell of a tile as an NWN tile model with its walkmesh.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsres/Geometry.h"
#include "export/Grid.h"
#include "export/TrimeshBlock.h"
#include "project/Scene.h"
#include "raster/RasterImage.h"

namespace kn {

struct CellNotice;
struct ExportRun;
class TextWriter;
struct ArchiveSet;
struct NodeMesh;
struct TextureGroup;
struct Tile;
class RasterTexture;

// Writes baseName_<cell>.mdl (and .wok) and the cell's minimap
// (MinimapName(baseName_<cell>).tga) for every cell (WriteCellFiles), and the
// node textures before the cells, into the run's files; nodes that cannot be
// found or read are left out and told to the run's log. Sets the tile's grid
// from its nodes. With a memo, node entries read for an earlier tile are not
// read again. One unit of the HAK build: it may run on a thread of its own
// with a recording run (see ExportRecorder).
void WriteTileModels(Tile& tile, ExportRun& run, std::string_view baseName, const ArchiveSet& archives,
                     NodeMeshMemo* memo = nullptr);

struct TileCell {
  int column = 0;
  int row = 0;
  int number = 0;  // columns * row + column
  Vec3 centre;
  int openSides = 0;
};
// The cells in the order their models are written: columns outer, rows inner.
std::vector<TileCell> TileCells(const Tile& tile, const Box& box);

// Where each node of a scene lies in the tile, so that a cell can pass over
// the nodes that cannot give it anything: per scene part, the range of the
// node's rotated vertices in x and y. The cell-local position of a vertex is
// the node position minus the cell centre plus the rotated vertex, each sum
// rounded; rounding keeps order, so the range's ends give the exact smallest
// and largest cell-local value of the node.
class SceneReach {
public:
  explicit SceneReach(const SceneList& scene);
  // No triangle of the part's node survives the clip of the cell's trimeshes.
  bool MissesTrimeshes(std::size_t part, const TileCell& cell) const;
  // Every corner of the part's node lies beyond one side of the cell's square,
  // to which the walkmesh is cut.
  bool MissesWalkmesh(std::size_t part, const TileCell& cell) const;

private:
  struct Reach {
    bool finite = false;  // a node with a non-finite vertex is never passed over
    float positionX = 0, positionY = 0;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;  // of the rotated vertices
  };
  struct Local {
    float loX, hiX, loY, hiY;
  };
  std::optional<Local> LocalReach(std::size_t part, const TileCell& cell) const;
  std::vector<Reach> reachOfPart_;
};

// The texture a node's texture group is drawn with in the minimaps; none
// draws the group untextured.
using GroupTexture = std::function<const RasterTexture*(const NodeMesh&, const TextureGroup&)>;

struct CellModel {
  std::string model;                    // the .mdl text
  std::optional<std::string> walkmesh;  // the .wok text, when the cell has walkable faces
  float overhang = 0;                   // metres the trimeshes reach beyond the square (0: none)
  float bareGround = 0;                 // square metres of ground facing up with no walkmesh
  std::optional<RasterImage> minimap;   // when asked for: the cell's trimeshes drawn from above (Minimap.h)
};
// The text of one cell's model and walkmesh from the tile's scene, and with
// textureOf its minimap. With the scene's reach, nodes that cannot touch the
// cell are passed over; the result is the same.
// The main lights <model>ml1, <model>ml2 and the source-light dummies
// <model>sl1, <model>sl2 of a tile model whose geometry reaches up to top.
void WriteTileLights(TextWriter& out, std::string_view modelName, float top);

// The build names a cell whose geometry reaches more than this beyond its
// square, and one with at least this much ground without walkmesh.
inline constexpr float kOverhangNoticed = 0.5f;   // metres
inline constexpr float kBareGroundNoticed = 0.5f;  // square metres, shown rounded to whole ones
// What a cell's model is to be noticed for, if anything.
std::optional<CellNotice> NoticeOf(const CellModel& cell, std::string_view modelName);
// The summary lines of the notices: "Warning: smp01_3_0: geometry reaches
// 3.2 m beyond the tile; ..." and "Warning: smp01_3_0: 12 m² of ground
// without walkmesh; ...", the first few of each kind and how many there are.
std::vector<std::string> NoticeLines(const std::vector<CellNotice>& notices);

CellModel BuildCellModel(const SceneList& scene, const TileCell& cell, std::string_view modelName,
                         const GroupBitmap& bitmapOf, const SceneReach* reach = nullptr,
                         const GroupTexture* textureOf = nullptr);

// One cell's files into the run: name.mdl, when the cell has walkable faces
// name.wok, and its minimap drawn with textureOf. False when a write failed
// (the store keeps the failure).
bool WriteCellFiles(const SceneList& scene, const TileCell& cell, std::string_view name, const GroupBitmap& bitmapOf,
                    const GroupTexture& textureOf, const SceneReach& reach, ExportRun& run);

}  // namespace kn
