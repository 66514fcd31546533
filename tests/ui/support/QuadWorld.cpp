#include "ui/support/QuadWorld.h"

#include <string>
#include <utility>

#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"
#include "tools/formats/SnoWriter.h"
#include "ui/support/WindowHarness.h"

namespace kn::test {

std::vector<std::byte> QuadNode() {
  SnoBuilder node;
  for (auto [x, y] : {std::pair{-4.0f, -4.0f}, {4.0f, -4.0f}, {4.0f, 4.0f}, {-4.0f, 4.0f}})
    node.AddVertex({{x, 0, -y}, {0, 1, 0}, 0xffffffff, 0, 0});
  for (auto [x, y] : {std::pair{4.0f, -4.0f}, {8.0f, -4.0f}, {4.0f, 4.0f}})
    node.AddVertex({{x, 0, -y}, {0, 1, 0}, 0xffffffff, 0, 0});
  node.AddGroup({"b_t_grs01_floor", 0, 4, {0, 1, 2, 0, 2, 3}, std::nullopt});
  node.AddGroup({"b_t_grs01_wall", 4, 3, {0, 1, 2}, std::nullopt});
  node.AddDoor({1, {4, 0, 0}, kIdentity3, {}});
  node.AddDoor({2, {-4, 0, 0}, {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {}});  // turned to face the other way
  return node.Bytes();
}

void WriteQuadArchives(const std::filesystem::path& folder) {
  ArchiveBuilder terrain;
  terrain.AddFile("art/terrain/grass/t_grs01_quad-a.sno", QuadNode());
  terrain.AddFile("art/terrain/grass/t_grs01_quad-b.sno", QuadNode());
  const std::vector<std::byte> pixels(4 * 4 * 4, std::byte{0x80});
  for (const char* name : {"b_t_grs01_floor", "b_t_drt02_floor", "b_t_grs01_wall"})
    terrain.AddFile(std::string("art/bitmaps/") + name + ".raw", RawBytes(4, 4, pixels));
  terrain.Save(folder / "Terrain.dsres");
  ArchiveBuilder objects;
  objects.AddFile("art/meshes/items/m_box.asp", BoxAspect());
  objects.Save(folder / "Objects.dsres");
}

}  // namespace kn::test
