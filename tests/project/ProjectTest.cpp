/*
 * Checks how records are appended to, removed from and released with a Project in memory, without
 * files. Appending names a record from the current count, and removal fills the gap with the last
 * record while the remaining ones keep their addresses, on which the current-tile and
 * current-placeable pointers rely. Those pointers are cleared when their record goes.
 */
#include "project/Project.h"

#include <gtest/gtest.h>

namespace kn {
namespace {

std::vector<std::string> TileNames(const Project& project) {
  std::vector<std::string> names;
  for (const auto& tile : project.tiles) names.push_back(tile->name);
  return names;
}

TEST(ProjectTest, NewRecordsHaveTheirDefaults) {
  Project project;
  EXPECT_EQ(project.hakName, "KestrelHAK");
  EXPECT_EQ(project.prefix, "tds10");
  EXPECT_EQ(project.transition, 4);

  Tile& tile = AppendTile(project);
  EXPECT_EQ(tile.name, "Tile #0");
  EXPECT_EQ(tile.isTerrain, 1);
  EXPECT_EQ(tile.columns, 0);
  EXPECT_TRUE(tile.heights.empty());
  EXPECT_TRUE(tile.nodes.empty());

  Placeable& placeable = AppendPlaceable(project);
  EXPECT_EQ(placeable.name, "Item #0");
  EXPECT_EQ(placeable.scale, 2.0f);
  EXPECT_EQ(placeable.aspectName, "");
  EXPECT_EQ(placeable.position, Vec3{});
}

TEST(ProjectTest, RemovalMovesTheLastIntoTheSlotAndNamesComeFromTheCount) {
  Project project;
  for (int i = 0; i < 5; ++i) AppendTile(project);
  Tile* first = project.tiles[0].get();
  // The last tile, #4, moves into slot 2, so the order of the list changes; nothing is shifted.
  ASSERT_TRUE(RemoveTile(project, 2));
  EXPECT_EQ(TileNames(project), (std::vector<std::string>{"Tile #0", "Tile #1", "Tile #4", "Tile #3"}));
  EXPECT_EQ(project.tiles[0].get(), first);  // pointers of the others stay valid

  // Names are not unique: the next tile is named from the count again.
  ASSERT_TRUE(RemoveTile(project, 3));
  // Three tiles are left, so the new one is named #3, whatever names were used before.
  EXPECT_EQ(AppendTile(project).name, "Tile #3");

  ASSERT_TRUE(RemoveTile(project, project.tiles.size() - 1));  // the last one: nothing moves
  EXPECT_EQ(TileNames(project), (std::vector<std::string>{"Tile #0", "Tile #1", "Tile #4"}));
}

TEST(ProjectTest, PrimaryTerrainTileAndIndexesOutsideAreNeverRemoved) {
  Project project;
  AppendTile(project);
  AppendTile(project);
  EXPECT_FALSE(RemoveTile(project, 0));
  // Index 2 equals the size and is the first one outside. The placeable below is refused because
  // its list is empty; unlike tile 0, placeable 0 can be removed.
  EXPECT_FALSE(RemoveTile(project, 2));
  EXPECT_FALSE(RemovePlaceable(project, 0));
  EXPECT_EQ(project.tiles.size(), 2u);
}

TEST(ProjectTest, RemovingTheCurrentRecordClearsIt) {
  Project project;
  AppendTile(project);
  AppendTile(project);
  AppendTile(project);
  AppendPlaceable(project);
  AppendPlaceable(project);
  project.currentTile = project.tiles[2].get();
  project.currentPlaceable = project.placeables[1].get();

  // The current tile moves from slot 2 to slot 1 but keeps its address, so the pointer still
  // matches and the second removal at slot 1 hits it.
  ASSERT_TRUE(RemoveTile(project, 1));  // another tile: the current one stays
  EXPECT_EQ(project.currentTile, project.tiles[1].get());
  ASSERT_TRUE(RemoveTile(project, 1));
  EXPECT_EQ(project.currentTile, nullptr);

  ASSERT_TRUE(RemovePlaceable(project, 1));
  EXPECT_EQ(project.currentPlaceable, nullptr);
  ASSERT_TRUE(RemovePlaceable(project, 0));
  EXPECT_TRUE(project.placeables.empty());
  EXPECT_EQ(AppendPlaceable(project).name, "Item #0");
}

TEST(ProjectTest, ReleaseEmptiesBothListsAndClearsTheCurrentRecords) {
  Project project;
  AppendTile(project);
  AppendPlaceable(project);
  project.currentTile = project.tiles[0].get();
  project.currentPlaceable = project.placeables[0].get();
  ReleaseProject(project);
  EXPECT_TRUE(project.tiles.empty());
  EXPECT_TRUE(project.placeables.empty());
  EXPECT_EQ(project.currentTile, nullptr);
  EXPECT_EQ(project.currentPlaceable, nullptr);
}

}  // namespace
}  // namespace kn
