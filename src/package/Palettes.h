#pragma once
// The two tileset palettes of the toolset, GFF files of type "ITP ": the tile
// palette (prefix + "pal.itp") with the three categories and the tileset
// reference, and the standard palette (prefix + "palstd.itp") with the
// feature tiles, the groups and the terrain tools.

#include <memory>
#include <string_view>

#include "package/Gff.h"

namespace kn {

struct Project;

std::unique_ptr<GffNode> TilePaletteTree(std::string_view prefix);
std::unique_ptr<GffNode> StandardPaletteTree(const Project& project);

}  // namespace kn
