#pragma once
// The contact sheet of a tileset HAK: every tile of its .set drawn from
// above by the same rasterizer as the build's minimaps, textured from the
// HAK's own TGAs, with the walkmesh's surface materials laid over it, the
// tile's model name under it and a frame round it when the checks found
// something wrong with its model or walkmesh; the groups of the .set laid
// out as they place their tiles, the other tiles in rows after them, and a
// legend of the materials at the foot.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "check/HakCheck.h"
#include "platform/Result.h"
#include "raster/RasterImage.h"

namespace kn {

struct SheetOptions {
  // Pixels a side of a tile's square; 0 picks one from the number of tiles
  // (96 for up to 200 tiles, smaller for more, at least 32).
  int tileSide = 0;
  bool walkmeshOverlay = true;
};

// Where the sheet drew a tile: its square's top-left pixel and side.
struct SheetPlace {
  int tile = 0;       // [TILEn] of the .set
  std::string model;  // as the .set names it
  int x = 0, y = 0, side = 0;
};

// The colour a walkmesh face of a material is laid over its tile in (alpha
// included); material 0 (none) is not drawn.
Rgba8 MaterialOverlayColour(int material);

// The sheet of the first .set in the archives (the first archive named wins
// where two hold the same resource, as the game's HAK list does), with the
// findings of a check of the same archives marked. Fails when an archive
// cannot be opened or none holds a .set.
// With places, where each tile was drawn, in the order drawn.
Result<RasterImage> DrawContactSheet(std::span<const std::filesystem::path> haks, std::span<const Finding> findings,
                                     const SheetOptions& options = {}, std::vector<SheetPlace>* places = nullptr);

}  // namespace kn
