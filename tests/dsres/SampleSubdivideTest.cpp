// kn-make-sample --subdivide K: every floor quad of the sample's nodes split
// into K x K, the node's extent, doors, texture groups and texture mapping
// kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dsres/NodeMesh.h"
#include "dsres/ReadEntry.h"
#include "dsres/ResourceArchive.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

NodeMesh Node(const ResourceArchive& archive, const char* name) {
  auto content = ReadEntry(archive, FindEntry(archive, name, std::nullopt, std::nullopt));
  EXPECT_TRUE(content);
  auto mesh = ParseNodeMesh(content ? content->bytes : std::vector<std::byte>(), name);
  EXPECT_TRUE(mesh);
  return mesh ? *mesh : NodeMesh{};
}

TEST(SampleSubdivide, EveryFloorQuadBecomesKByKQuadsOfItsGroup) {
  test::TempFolder folder("subdivide");
  ASSERT_TRUE(folder);
  for (const char* k : {"1", "3"}) {
    const std::string command = test::ShellQuoted(KN_SAMPLE_TOOL) + " --tiles 6 --subdivide " + k + " " +
                                test::ShellQuoted((folder / k).string()) + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  EXPECT_NE(std::system((test::ShellQuoted(KN_SAMPLE_TOOL) + " --subdivide 64 " +
                         test::ShellQuoted((folder / "x").string()) + " 2> /dev/null").c_str()),
            0);
  auto plain = OpenArchive(folder / "1" / "Terrain.dsres");
  auto split = OpenArchive(folder / "3" / "Terrain.dsres");
  // Floor and path: floor quads only; the ramp's wall is no floor and stays whole.
  for (auto [name, wallQuads] : {std::pair{"t_grs01_floor-a", 0}, std::pair{"t_drt01_path-long", 0},
                                 std::pair{"t_grs01_ramp", 1}}) {
    SCOPED_TRACE(name);
    const NodeMesh a = Node(*plain, name), b = Node(*split, name);
    ASSERT_EQ(b.groups.size(), a.groups.size());
    EXPECT_EQ(b.faceCount - 2 * wallQuads, 9 * (a.faceCount - 2 * wallQuads));
    EXPECT_EQ(b.doors.size(), a.doors.size());
    EXPECT_EQ(b.bounds1.x, a.bounds1.x);
    EXPECT_EQ(b.bounds2.y, a.bounds2.y);
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
      EXPECT_EQ(b.groups[g].textureName, a.groups[g].textureName);
      const int wall = g == 1 ? 2 * wallQuads : 0;
      EXPECT_EQ(b.groups[g].TriangleCount() - wall, 9 * (a.groups[g].TriangleCount() - wall));
    }
    // A vertex at the same place has the same texture coordinates.
    for (const NodeVertex& v : b.vertices) {
      for (const NodeVertex& w : a.vertices) {
        if (v.position.x == w.position.x && v.position.y == w.position.y && v.position.z == w.position.z) {
          EXPECT_EQ(v.u, w.u);
          EXPECT_EQ(v.v, w.v);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kn
