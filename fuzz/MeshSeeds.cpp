// Writes seed corpora for SnoFuzz, AspFuzz and RawFuzz with our writers:
// <folder>/sno, <folder>/asp and <folder>/raw.
//
//   MeshSeeds <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/formats/AspWriter.h"
#include "tools/formats/RawWriter.h"
#include "tools/formats/SnoWriter.h"

namespace {

void Write(const std::filesystem::path& file, const std::vector<std::byte>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

kn::SnoBuilder Node(int groups) {
  kn::SnoBuilder b;
  b.AddDoor({1, {0, 0, 0}, kn::kIdentity3, {2, 3}});
  b.AddSpot({kn::kIdentity3, {1, 1, 1}, "spot"});
  for (int v = 0; v < 4; ++v) b.AddVertex({{float(v), 0, float(v % 2)}});
  for (int g = 0; g < groups; ++g)
    b.AddGroup({"b_t_abc01_tex" + std::to_string(g), 0, 4, {0, 1, 2, 2, 1, 3}, std::nullopt});
  return b;
}

kn::AspSubMeshSpec SubMesh(std::uint32_t materials) {
  kn::AspSubMeshSpec s;
  for (std::uint32_t m = 0; m < materials; ++m) {
    for (std::uint32_t c = 0; c < 3; ++c) {
      s.positions.push_back({float(c), float(m), 0});
      s.corners.push_back({m * 3 + c, 0.5f, 0.5f});
    }
    s.materials.push_back({materials - m, m * 3, 3, {{0, 1, 2}}});
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path folder = argv[1];
  for (const char* sub : {"sno", "asp", "raw"}) std::filesystem::create_directories(folder / sub);

  Write(folder / "sno" / "one_group", Node(1).Bytes());
  Write(folder / "sno" / "three_groups", Node(3).Bytes());
  {
    kn::SnoBuilder b = Node(2);
    b.groups[1].indexCount = 4;
    b.groups[1].indices = {0, 1, 2};
    Write(folder / "sno" / "odd_index_count", b.Bytes());
  }

  const kn::AspVersion versions[] = {{1, 3}, {2, 2}, {2, 5}, {4, 0}, {5, 0}};
  for (kn::AspVersion v : versions) {
    kn::AspBuilder b;
    b.version = v;
    b.textureNames = {"b_i_a", "b_i_bb", "b_i_ccc"};
    b.boneNames = {"root", "arm"};
    b.subMeshes = {SubMesh(2), SubMesh(1)};
    b.subMeshes[1].weighted = true;
    b.subMeshes[1].stitches = {{5, {0, 2}}};
    Write(folder / "asp" / ("v" + std::to_string(v.Number())), b.Bytes());
  }

  std::vector<std::byte> pixels(8 * 4 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::byte(static_cast<std::uint8_t>(i));
  Write(folder / "raw" / "8x4_levels", kn::RawBytes(8, 4, pixels, 3));
  Write(folder / "raw" / "1x1", kn::RawBytes(1, 1, std::span(pixels).first(4), 1));
  return 0;
}
