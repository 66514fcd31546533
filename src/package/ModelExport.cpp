#include "package/ModelExport.h"

#include <cstddef>
#include <string>
#include <vector>

#include "dsres/ExportRun.h"
#include "export/TileModels.h"
#include "platform/Files.h"
#include "platform/StagedFiles.h"

namespace kn {

Status ExportTileModels(Tile& tile, const std::filesystem::path& folder, std::string_view modelName,
                        const ArchiveSet& archives, ReadLog& log) {
  Result<StagedFiles> staged = StagedFiles::Create(TempFilesFolder());
  if (!staged) return staged.error();
  ExportRun run{*staged, log, {}};
  WriteTileModels(tile, run, modelName, archives);
  if (!staged->Health()) return staged->Health();
  std::vector<std::byte> bytes;
  for (const auto& [name, where] : staged->Files()) {
    bytes.resize(static_cast<std::size_t>(where.size));
    if (Status read = staged->Read(name, 0, bytes); !read) return read;
    if (Status written = WriteFileAtomically(folder / name, bytes); !written) return written;
  }
  return {};
}

}  // namespace kn
