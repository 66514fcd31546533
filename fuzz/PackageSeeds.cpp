// Writes seed corpora for ProjectFuzz and HakFuzz: <folder>/project holds
// project files of a few shapes, <folder>/hak small HAKs packed by our writer.
//
//   PackageSeeds <folder>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/HakWriter.h"
#include "platform/Files.h"
#include "platform/StagedFiles.h"
#include "project/ProjectFile.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, std::string_view bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Text(const std::vector<std::byte>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

kn::Project Sample(int tiles, int placeables) {
  kn::Project project;
  for (int t = 0; t < tiles; ++t) {
    kn::Tile& tile = kn::AppendTile(project);
    tile.columns = t;
    tile.rows = t == 0 ? 0 : 1;
    if (tile.columns > 0 && tile.rows > 0)
      tile.heights.assign(static_cast<std::size_t>((tile.columns + 1) * (tile.rows + 1)), t);
    tile.isTerrain = t % 2;
    kn::TileNode& node = tile.nodes.emplace_back();
    node.meshName = "t_grs01_floor";
    node.textureSet = "grs01";
    node.rotation = kn::kIdentity3;
    node.surfaces = {1, 2, 0x00010011};
    node.faceCount = 3;
  }
  for (int p = 0; p < placeables; ++p) kn::AppendPlaceable(project).aspectName = "m_i_barrel";
  return project;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder / "project");
  fs::create_directories(folder / "hak");

  Write(folder / "project" / "empty", Text(kn::EncodeProject(kn::Project{})));
  Write(folder / "project" / "one_tile", Text(kn::EncodeProject(Sample(1, 0))));
  Write(folder / "project" / "three_tiles", Text(kn::EncodeProject(Sample(3, 2))));

  for (int files : {0, 1, 3}) {
    auto build = kn::StagedFiles::Create(kn::TempFilesFolder());
    if (!build) return 1;
    const char* names[] = {"tds10.set", "tds10_0_0.mdl", "grass.tga"};
    for (int f = 0; f < files; ++f)
      if (!build->Write(names[f], std::string(static_cast<std::size_t>(10 * (f + 1)), 'x'))) return 1;
    const int fd = ::memfd_create("hak", MFD_CLOEXEC);
    if (fd < 0 || !kn::PackHak(*build, fd)) return 1;
    std::string out(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (!kn::ReadAllAt(fd, 0, std::as_writable_bytes(std::span(out.data(), out.size())))) return 1;
    ::close(fd);
    Write(folder / "hak" / ("files" + std::to_string(files)), out);
  }
  return 0;
}
