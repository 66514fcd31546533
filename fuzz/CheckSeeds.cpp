// Writes the seed corpus of CheckReadersFuzz into <folder>/check: models
// written by our model writer (and a tile's and a placeable's walkmesh), a .set of our tileset writer,
// a 2DA, a palette of our GFF writer and a TGA header, each behind the byte
// that chooses its reader.
//
//   CheckSeeds <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/TextWriter.h"
#include "export/TrimeshBlock.h"
#include "package/Gff.h"
#include "package/Palettes.h"
#include "package/TilesetFile.h"
#include "project/Project.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, char reader, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.put(reader);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::string_view kWalkmesh =
    "beginwalkmeshgeom tds10_0_0\r\nnode aabb WOKMAN\r\n  parent tds10_0_0\r\n  position 0.0 0.0 0.0\r\n"
    "  orientation 0 0 0 0\r\n  verts 4\r\n    -5.00000 -5.00000 0.00000\r\n    5.00000 -5.00000 0.00000\r\n"
    "    5.00000 5.00000 0.00000\r\n    -5.00000 5.00000 0.00000\r\n  faces 2\r\n    0 1 2 0 0 1 2 3\r\n"
    "    0 2 3 1 0 2 3 3\r\n  aabb -5.00000 -5.00000 0.00000 5.00000 5.00000 0.00000 -1\r\n"
    "  -5.00000 -5.00000 0.00000 5.00000 5.00000 0.00000 0\r\n  -5.00000 -5.00000 0.00000 5.00000 5.00000 0.00000 1\r\n"
    "endnode\r\nendwalkmeshgeom tds10_0_0\r\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = fs::path(argv[1]) / "check";
  fs::create_directories(folder);

  kn::TextWriter model;
  kn::WriteModelHeader(model, "Kestrel NWN Tile Model", "tds10_0_0", "tile");
  const kn::TrimeshVertex vertices[] = {{-5, -5, 0, 0, 0}, {5, -5, 0, 1, 0}, {5, 5, 1, 1, 1}, {-5, 5, 0, 0, 1}};
  const kn::TrimeshFace faces[] = {{0, 1, 2}, {0, 2, 3}};
  kn::WriteTrimeshNode(model, 0, "tds10_0_0", "grass", vertices, faces);
  kn::WriteModelFooter(model, "tds10_0_0");
  Write(folder / "model", 0, model.Str());
  Write(folder / "walkmesh", 0, kWalkmesh);
  Write(folder / "pwk", 5,
        "node dummy tds10_i0_pwk\r\n  parent tds10_i0\r\nendnode\r\nnode trimesh tds10_i0_wg\r\n  parent tds10_i0_pwk\r\n"
        "  verts 3\r\n    0 0 0\r\n    1 0 0\r\n    0 1 1\r\n  faces 1\r\n    0 1 2 1 0 0 0 7\r\nendnode\r\n");

  kn::Project project;
  for (int t = 0; t < 3; ++t) {
    kn::Tile& tile = kn::AppendTile(project);
    tile.columns = t + 1;
    tile.rows = 1;
    tile.heights.assign(static_cast<std::size_t>((tile.columns + 1) * 2), t % 2);
  }
  Write(folder / "set", 1, kn::TilesetText(project));
  Write(folder / "twoda", 2, "2DA V2.0\r\n\r\n   Label ModelName SoundAppType\r\n0  \"A b\" plc_a01 3\r\n1 **** **** ****\r\n");
  const std::vector<std::byte> palette = kn::EncodeGff(*kn::StandardPaletteTree(project));
  Write(folder / "palette", 3, {reinterpret_cast<const char*>(palette.data()), palette.size()});
  const char tga[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0};
  Write(folder / "tga", 4, std::string_view(tga, sizeof tga) );
  return 0;
}
