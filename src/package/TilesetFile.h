#pragma once
// The tileset definition (.set): an INI-style text naming one tileset tile per
// grid cell of every tile and one group per feature tile.

#include <string>

namespace kn {

struct Project;

// The whole .set text for the project, named after project.prefix.
std::string TilesetText(const Project& project);

}  // namespace kn
