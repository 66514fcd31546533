// Passing over the nodes that cannot reach a cell must leave every cell's
// model and walkmesh exactly as writing all nodes into it gives them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dsres/NodeMesh.h"
#include "export/Grid.h"
#include "export/TileModels.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {
namespace {

std::string Bitmap(const NodeMesh&, const TextureGroup& group) { return group.textureName; }

// A node of two painted groups: a fan of triangles around its origin whose
// corners reach out to `reach` units (none when reach is 0), and one
// triangle placed by hand.
std::shared_ptr<NodeMesh> Node(Vec3 position, float degrees, float reach, std::array<Vec3, 3> extra) {
  auto mesh = std::make_shared<NodeMesh>();
  const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
  mesh->orientation = {c, s, 0, -s, c, 0, 0, 0, 1};
  mesh->position = position;
  auto group = [&](std::string name, const std::vector<Vec3>& corners) {
    TextureGroup g;
    g.textureName = std::move(name);
    g.firstVertex = static_cast<std::int32_t>(mesh->vertices.size());
    g.firstFace = static_cast<std::int32_t>(mesh->faceMaterials.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      g.indices.push_back(static_cast<std::uint16_t>(i));
      mesh->vertices.push_back({corners[i], {0, 0, 1}, 0, corners[i].x / 12, corners[i].y / 12});
      if (i % 3 == 0) mesh->faceMaterials.push_back(i % 2 == 0 ? 3u : 2u);
    }
    g.vertexCount = static_cast<std::int32_t>(corners.size());
    g.indexCount = g.vertexCount;
    mesh->groups.push_back(std::move(g));
  };
  std::vector<Vec3> fan;
  for (int k = 0; k < 8; ++k) {
    const float a = static_cast<float>(k) * 0.785398f, b = static_cast<float>(k + 1) * 0.785398f;
    fan.insert(fan.end(), {{0, 0, 0}, {reach * std::cos(a), reach * std::sin(a), 1}, {reach * std::cos(b), reach * std::sin(b), 1}});
  }
  if (reach > 0) group("fan", fan);
  group("edge", {extra[0], extra[1], extra[2]});
  mesh->groupCount = static_cast<std::int32_t>(mesh->groups.size());
  return mesh;
}

TEST(SceneReach, CellsAreTheSameWithNodesPassedOver) {
  // A 4 x 3 tile from (-6, -6): cell centres 0, 12, 24, 36 and 0, 12, 24.
  std::vector<std::shared_ptr<NodeMesh>> nodes = {
      Node({0, 0, 0}, 0, 5, {{{6, 0, 0}, {6, 1, 0}, {6, 2, 0}}}),          // corners on x = 6: both cells' edge
      Node({12, 12, 0}, 90, 7, {{{-6, -6, 0}, {-6, -5, 0}, {-5, -6, 0}}}),  // rotated, just over its cell
      Node({40, 6, 0}, 180, 9, {{{6.5f, 0, 0}, {6.5f, 1, 0}, {6.5f, 2, 0}}}),  // beyond the tile's +x border
      Node({24, 24, 2}, 45, 3, {{{-12, 0, 0}, {-12, 1, 0}, {-11, 0, 0}}}),
      Node({-9, 12, 0}, 270, 4, {{{7, 7, 0}, {7, 8, 0}, {8, 7, 0}}}),       // beyond the -x border
      Node({18, 0, 0}, 30, 6, {{{0, 6, 0}, {1, 6, 0}, {0, 7, 0}}}),         // on the line between two columns
      // Close to the clip margins: kept by a cell whose side they barely pass.
      Node({18, 13, 0}, 0, 0.5f, {{{-0.5f, 0, 0}, {-0.5f, 1, 0}, {0.5f, 0, 0}}}),  // x 5.5 .. 6.5 in column 1
      Node({30, 24, 0}, 0, 0, {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}}),                // x from exactly 6 in column 2
      Node({12, 6.5f, 0}, 0, 0, {{{0, 0, 0}, {1, 0, 0}, {0, -0.5f, 0}}}),          // y -6 .. -5.5 in row 1
  };
  SceneList scene;
  for (const auto& node : nodes) AppendToScene(scene, BuildNodeParts(node, 0));
  Tile tile;
  tile.columns = 4;
  tile.rows = 3;
  Box box;
  box.min = {-6, -6, 0};
  const SceneReach reach(scene);

  int passedOver = 0;
  for (const TileCell& cell : TileCells(tile, box)) {
    const std::string name = "t_" + std::to_string(cell.number);
    const CellModel all = BuildCellModel(scene, cell, name, Bitmap);
    const CellModel some = BuildCellModel(scene, cell, name, Bitmap, &reach);
    EXPECT_EQ(some.model, all.model) << name;
    EXPECT_EQ(some.walkmesh, all.walkmesh) << name;
    for (std::size_t p = 0; p < scene.size(); ++p) passedOver += reach.MissesTrimeshes(p, cell);
  }
  // The check means something only when nodes were in fact passed over.
  EXPECT_GT(passedOver, 0);
}

TEST(SceneReach, ANodeWithANonFiniteVertexIsNeverPassedOver) {
  auto node = Node({100, 100, 0}, 0, 2, {{{NAN, 0, 0}, {0, 0, 0}, {1, 0, 0}}});
  SceneList scene = BuildNodeParts(node, 0);
  const SceneReach reach(scene);
  const TileCell cell{0, 0, 0, {0, 0, 0}, 0};
  for (std::size_t p = 0; p < scene.size(); ++p) {
    EXPECT_FALSE(reach.MissesTrimeshes(p, cell));
    EXPECT_FALSE(reach.MissesWalkmesh(p, cell));
  }
}

}  // namespace
}  // namespace kn
