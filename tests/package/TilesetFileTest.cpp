#include "package/TilesetFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "project/Project.h"
#include "support/CaseName.h"
#include "support/CommaDecimalLocale.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

Tile& AddTile(Project& project, std::string name, int isTerrain, int columns, int rows,
              std::vector<std::int32_t> heights = {}) {
  auto& tile = *project.tiles.emplace_back(std::make_unique<Tile>());
  tile.name = std::move(name);
  tile.isTerrain = isTerrain;
  tile.columns = columns;
  tile.rows = rows;
  tile.heights = std::move(heights);
  return tile;
}

Project GrassProject() {
  Project project;
  AddTile(project, "Tgrass", 1, 1, 1, {0, 0, 1, 1});
  return project;
}

// Every "Key=value" line of the text whose key starts with key, in order.
std::vector<std::string> Lines(const std::string& text, const std::string& key) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind(key, 0) == 0) out.push_back(line);
    at = end + 2;
  }
  return out;
}

std::string Groups(const std::string& text) { return text.substr(text.find("\r\n[GROUPS]")); }

TEST(TilesetFile, GrassTileGivesTheWholeFile) {
  const std::string expected =
      "[GENERAL]\r\nName=tds10\r\nType=SET\r\nVersion=V1.0\r\nInterior=0\r\nHasHeightTransition=1\r\n"
      "EnvMap=tds10__ref01\r\nTransition=4\r\nDisplayName=-1\r\nUnlocalizedName=Kestrel NWN\r\n"
      "Border=grass\r\nDefault=grass\r\nFloor=grass\r\n"
      "\r\n[TERRAIN TYPES]\r\nCount=1\r\n"
      "\r\n[TERRAIN0]\r\nName=grass\r\nStrRef=63635\r\n"
      "\r\n[CROSSER TYPES]\r\nCount=0\r\n"
      "\r\n[PRIMARY RULES]\r\nCount=0\r\n"
      "\r\n[SECONDARY RULES]\r\nCount=0\r\n"
      "\r\n[TILES]\r\nCount=     1\r\n"
      "\r\n[TILE0]\r\nModel=tds10_0_0\r\nWalkMesh=msb01\r\n"
      "TopLeft=grass\r\nTopLeftHeight=0\r\nTopRight=grass\r\nTopRightHeight=0\r\n"
      "BottomLeft=grass\r\nBottomLeftHeight=1\r\nBottomRight=grass\r\nBottomRightHeight=1\r\n"
      "Top=\r\nRight=\r\nBottom=\r\nLeft=\r\nMainLight1=1\r\nMainLight2=1\r\nSourceLight1=1\r\n"
      "SourceLight2=1\r\nAnimLoop1=1\r\nAnimLoop2=1\r\nAnimLoop3=1\r\nDoors=0\r\nSounds=0\r\n"
      "PathNode=A\r\nOrientation=0\r\nImageMap2D=mi_tds10_0_0\r\n"
      "\r\n[GROUPS]\r\nCount=0\r\n";
  Project project = GrassProject();
  EXPECT_EQ(TilesetText(project), expected);
}

// A desktop session in German gives the process a decimal comma and grouped
// thousands: the tileset file stays as it is in "C".
TEST(TilesetFile, IsTheSameUnderACommaDecimalLocale) {
  Project project = GrassProject();
  AddTile(project, "Hut", 0, 1, 2, {1000, 2000, 3000, 4000, 5000, 6000});
  const std::string expected = TilesetText(project);
  EXPECT_NE(expected.find("StrRef=63635\r\n"), std::string::npos);
  EXPECT_NE(expected.find("Height=1000\r\n"), std::string::npos);
  test::CommaDecimalLocale comma;
  if (!comma.Active()) GTEST_SKIP() << comma.Problem();
  EXPECT_EQ(TilesetText(project), expected);
}

struct TileSpec {
  const char* name;
  int isTerrain, columns, rows;
};

struct GroupCase {
  const char* what;
  std::vector<TileSpec> tiles;  // after Tgrass
  std::vector<std::string> models;
  std::string count;
  std::string groups;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class TilesetGroups : public testing::TestWithParam<GroupCase> {};

// Every cell is one tileset tile, so the count and each group line name the
// TILE sections actually written, whatever the terrain tiles' sizes.
TEST_P(TilesetGroups, ReferencesNameTheWrittenSections) {
  const GroupCase& c = GetParam();
  Project project = GrassProject();
  for (const TileSpec& t : c.tiles) AddTile(project, t.name, t.isTerrain, t.columns, t.rows);
  std::string text = TilesetText(project);
  EXPECT_EQ(Lines(text, "Model="), c.models);
  // Each tile names its own cell's minimap.
  std::vector<std::string> minimaps;
  for (const std::string& model : c.models) minimaps.push_back("ImageMap2D=mi_" + model.substr(6));
  EXPECT_EQ(Lines(text, "ImageMap2D="), minimaps);
  std::vector<std::string> headings;
  for (const auto& line : Lines(text, "[TILE"))
    if (line != "[TILES]") headings.push_back(line);
  ASSERT_EQ(headings.size(), c.models.size());
  for (std::size_t n = 0; n < headings.size(); ++n) EXPECT_EQ(headings[n], "[TILE" + std::to_string(n) + "]");
  EXPECT_EQ(Lines(text, "Count=")[4], c.count);  // after terrain, crosser, primary, secondary
  EXPECT_EQ(Groups(text), c.groups);
}

const std::string kHutGroup1And2 =
    "\r\n[GROUPS]\r\nCount=1\r\n"
    "\r\n[GROUP0]\r\nName=Hut\r\nStrRef=63636\r\nRows=2\r\nColumns=1\r\nTile0=1\r\nTile1=2\r\n";

INSTANTIATE_TEST_SUITE_P(
    , TilesetGroups,
    testing::Values(
        GroupCase{"FeatureOfTwoRows",
                  {{"Hut", 0, 1, 2}},
                  {"Model=tds10_0_0", "Model=tds10_1_0", "Model=tds10_1_1"},
                  "Count=     3",
                  kHutGroup1And2},
        GroupCase{"TerrainBeforeFeature",
                  {{"Tsand", 1, 1, 1}, {"Hut", 0, 1, 2}},
                  {"Model=tds10_0_0", "Model=tds10_1_0", "Model=tds10_2_0", "Model=tds10_2_1"},
                  "Count=     4",
                  "\r\n[GROUPS]\r\nCount=1\r\n"
                  "\r\n[GROUP0]\r\nName=Hut\r\nStrRef=63636\r\nRows=2\r\nColumns=1\r\nTile0=2\r\nTile1=3\r\n"},
        GroupCase{"TerrainWithoutCellsBeforeFeature",
                  {{"Tnone", 1, 0, 3}, {"Hut", 0, 1, 2}},
                  {"Model=tds10_0_0", "Model=tds10_2_0", "Model=tds10_2_1"},
                  "Count=     3",
                  kHutGroup1And2},
        GroupCase{"TerrainOfTwoCellsBeforeFeatures",
                  {{"Twide", 1, 2, 1}, {"Hut", 0, 1, 2}, {"Empty", 0, 0, 0}, {"Well", 0, 1, 1}},
                  {"Model=tds10_0_0", "Model=tds10_1_0", "Model=tds10_1_1", "Model=tds10_2_0",
                   "Model=tds10_2_1", "Model=tds10_4_0"},
                  "Count=     6",
                  "\r\n[GROUPS]\r\nCount=3\r\n"
                  "\r\n[GROUP0]\r\nName=Hut\r\nStrRef=63636\r\nRows=2\r\nColumns=1\r\nTile0=3\r\nTile1=4\r\n"
                  "\r\n[GROUP1]\r\nName=Empty\r\nStrRef=63636\r\nRows=0\r\nColumns=0\r\n"
                  "\r\n[GROUP2]\r\nName=Well\r\nStrRef=63636\r\nRows=1\r\nColumns=1\r\nTile0=5\r\n"}),
    test::CaseName());

// The four corner heights of every section, in file order.
std::vector<std::string> Heights(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& line : Lines(text, "")) {
    if (line.find("Height=") != std::string::npos && line.rfind("HasHeight", 0) != 0) out.push_back(line);
  }
  return out;
}

// Corner rows run from the top of the tile, cell rows from its bottom: the
// lower cell (cell 0) lies between corner rows 1 and 2.
TEST(TilesetFile, TwoRowTileTakesItsCornersFromTheRowsAroundEachCell) {
  Project project;
  AddTile(project, "Tgrass", 1, 1, 2, {10, 11, 20, 21, 30, 31});
  EXPECT_EQ(Heights(TilesetText(project)),
            (std::vector<std::string>{"TopLeftHeight=20", "TopRightHeight=21", "BottomLeftHeight=30",
                                      "BottomRightHeight=31", "TopLeftHeight=10", "TopRightHeight=11",
                                      "BottomLeftHeight=20", "BottomRightHeight=21"}));
}

TEST(TilesetFile, TwoByTwoTileKeepsColumnsAndFlipsRows) {
  Project project;
  AddTile(project, "Tgrass", 1, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(Heights(TilesetText(project)),
            (std::vector<std::string>{
                "TopLeftHeight=4", "TopRightHeight=5", "BottomLeftHeight=7", "BottomRightHeight=8",  // cell 0
                "TopLeftHeight=5", "TopRightHeight=6", "BottomLeftHeight=8", "BottomRightHeight=9",  // cell 1
                "TopLeftHeight=1", "TopRightHeight=2", "BottomLeftHeight=4", "BottomRightHeight=5",  // cell 2
                "TopLeftHeight=2", "TopRightHeight=3", "BottomLeftHeight=5", "BottomRightHeight=6"}));
}

TEST(TilesetFile, MissingOrShortHeightsWriteZero) {
  for (const auto& heights : {std::vector<std::int32_t>{}, std::vector<std::int32_t>{7, 7, 7, 7, 7}}) {
    Project project;
    AddTile(project, "Tgrass", 1, 1, 2, heights);
    EXPECT_EQ(Heights(TilesetText(project)),
              (std::vector<std::string>{"TopLeftHeight=0", "TopRightHeight=0", "BottomLeftHeight=0",
                                        "BottomRightHeight=0", "TopLeftHeight=0", "TopRightHeight=0",
                                        "BottomLeftHeight=0", "BottomRightHeight=0"}))
        << heights.size() << " heights";
  }
}

TEST(TilesetFile, NamesWithoutTerrainLeaveTheTerrainEmpty) {
  for (const char* name : {"", "T"}) {
    Project project;
    AddTile(project, name, 1, 1, 1, {0, 0, 0, 0});
    std::string text = TilesetText(project);
    EXPECT_NE(text.find("\r\nBorder=\r\nDefault=\r\nFloor=\r\n"), std::string::npos) << '"' << name << '"';
    EXPECT_NE(text.find("\r\nTopLeft=\r\n"), std::string::npos);
  }
  Project empty;
  EXPECT_NE(TilesetText(empty).find("\r\n[TILES]\r\nCount=     0\r\n\r\n[GROUPS]\r\nCount=0\r\n"), std::string::npos);
}

}  // namespace
}  // namespace kn
