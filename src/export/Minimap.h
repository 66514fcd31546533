#pragma once
// The minimap of a tile cell: what the game's area map shows of the tile, its
// textured geometry drawn from straight above into a small square TGA that
// the tileset file names in the tile's ImageMap2D.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "raster/RasterImage.h"
#include "raster/TopDown.h"

namespace kn {

// 16 x 16 pixels. NWN reads TGA images of any power-of-two size (nwn.wiki,
// "TGA"); the minimap generator of the NWN Blender add-on (Neverblender)
// renders 32 x 32 by default (MINIMAP_SIZE=32). At 16 a game-scale world's
// 4 714 minimaps cost under a tenth of its build (bench/BuildBench).
inline constexpr int kMinimapSide = 16;

// The minimap's resource name for a model: "mi_" and the model name in lower
// case (A-Z only) while that fits the 16 characters of a resource name.
// Longer, a model named <p>_<t>_<c> with t and c whole numbers (as the build
// names its cells) gives "mi_" <p> base36(t) "_" base36(c), which fits
// whenever the model's own name does and cannot meet a name of the first
// kind (it has one underscore less). Anything else keeps the first 16
// characters, as a resource name is cut.
std::string MinimapName(std::string_view modelName);

// The cell's triangles in model coordinates (the square -5 … 5) drawn from
// above into kMinimapSide x kMinimapSide pixels, +y at the top; black where
// nothing lies.
RasterImage RenderMinimap(std::span<const TopDownTriangle> triangles);

// The TGA file of a picture as the build writes every texture: 32 bits,
// uncompressed, bottom-left origin (the picture's bottom row first).
std::vector<std::byte> EncodeMinimapTga(const RasterImage& image);

}  // namespace kn
