// kn-make-sample: writes the sample world (archives, project, base table) into a folder.
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/sample/SampleWorld.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: kn-make-sample [options] OUTDIR\n"
    "Writes OUTDIR/Terrain.dsres, OUTDIR/Objects.dsres, OUTDIR/sample.knw and OUTDIR/placeables.2da.\n"
    "  --tiles N            tiles of the project (default 6; the first six are hand-made)\n"
    "  --nodes-per-tile M   nodes of every tile after the sixth (default 3)\n"
    "  --filler-entries K   unrelated files in each archive (default 40)\n"
    "  --texture-size S     width and height of every texture (default 8)\n"
    "  --placeables P       placeables of the project (default 3)\n"
    "  --texture-sets T     texture sets beyond the two hand-made ones, three textures and\n"
    "                       three nodes each; every second one has textures of twice the size\n"
    "                       (default 0)\n"
    "  --subdivide K        every floor quad of the nodes split into K x K quads (1 to 63;\n"
    "                       default 1): nodes of the game's weight, for benchmarks\n"
    "  --large              a world at the game's scale: --tiles 300 --nodes-per-tile 12\n"
    "                       --filler-entries 120000 --texture-size 256 --texture-sets 100\n"
    "                       --placeables 36 (options after it change single values)\n";

bool ParseInt(std::string_view text, int& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  kn::SampleOptions options;
  std::string outdir;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--large") {
      options = kn::LargeSampleOptions();
      continue;
    }
    int* target = nullptr;
    if (arg == "--tiles") target = &options.tiles;
    else if (arg == "--nodes-per-tile") target = &options.nodesPerTile;
    else if (arg == "--filler-entries") target = &options.fillerEntries;
    else if (arg == "--texture-size") target = &options.textureSize;
    else if (arg == "--placeables") target = &options.placeables;
    else if (arg == "--texture-sets") target = &options.textureSets;
    else if (arg == "--subdivide") target = &options.subdivide;
    if (target) {
      if (i + 1 >= argc || !ParseInt(argv[i + 1], *target)) {
        std::cerr << "kn-make-sample: " << arg << " needs a whole number\n" << kUsage;
        return 2;
      }
      ++i;
      continue;
    }
    if (arg.starts_with("--") || !outdir.empty()) {
      std::cerr << "kn-make-sample: unexpected argument " << arg << "\n" << kUsage;
      return 2;
    }
    outdir = arg;
  }
  if (outdir.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  kn::SampleSummary summary;
  std::string error;
  if (!kn::WriteSampleWorld(outdir, options, &summary, &error)) {
    std::cerr << "kn-make-sample: " << error << "\n";
    return 1;
  }
  std::cout << "Sample world in " << outdir << ": " << summary.tiles << " tiles of " << summary.nodes
            << " nodes, " << summary.placeables << " placeables\n";
  return 0;
}
