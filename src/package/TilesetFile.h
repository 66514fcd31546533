#pragma once
// The tileset definition (.set): an INI-style text naming one tileset tile per
// grid cell of every tile and one group per feature tile.

#include <filesystem>
#include <string>

namespace kn {

struct Project;

// The whole .set text for the project, named after project.prefix.
std::string TilesetText(const Project& project);

// Writes TilesetText to path, replacing any file there. False when it cannot
// be written.
bool WriteTilesetFile(const std::filesystem::path& path, const Project& project);

}  // namespace kn
