#pragma once
// Export › Model: one tile's cell models, walkmeshes and textures written
// into a folder the user chose.

#include <filesystem>
#include <string_view>

#include "platform/Result.h"

namespace kn {

class ReadLog;
struct ArchiveSet;
struct Tile;

// Writes modelName_<cell>.mdl and .wok for every cell of the tile, and the
// node textures, into folder. The files are made in the build's scratch
// store first and each is then written beside its target and renamed over
// it, so a failure (reported with the file and the reason) never leaves a
// half-written model; files written before it stay.
Status ExportTileModels(Tile& tile, const std::filesystem::path& folder, std::string_view modelName,
                        const ArchiveSet& archives, ReadLog& log);

}  // namespace kn
