#include "package/ResourceNames.h"

#include <gtest/gtest.h>

#include "dsres/ExportRun.h"
#include "package/ResourceNameClash.h"
#include "platform/StagedFiles.h"
#include "project/Project.h"
#include "support/TempFolder.h"
#include "support/CaseName.h"

namespace kn {
namespace {

struct NameCase {
  const char* what;
  std::string prefix;
  std::string hakName;
  std::string placeable;
  std::optional<std::string> problem;
  std::string tile = "Tgrass";
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.what << ": prefix " << testing::PrintToString(c.prefix) << ", HAK " << testing::PrintToString(c.hakName)
      << ", placeable " << testing::PrintToString(c.placeable) << ", tile " << testing::PrintToString(c.tile);
}

class ProjectNames : public testing::TestWithParam<NameCase> {};

TEST_P(ProjectNames, RefusesValuesThatMoveOrBreakFiles) {
  const NameCase& c = GetParam();
  Project project;
  project.prefix = c.prefix;
  project.hakName = c.hakName;
  project.placeables.emplace_back(std::make_unique<Placeable>())->name = c.placeable;
  project.tiles.emplace_back(std::make_unique<Tile>())->name = c.tile;
  EXPECT_EQ(ProjectNameProblem(project), c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    , ProjectNames,
    testing::Values(
        NameCase{"PlainNamesPass", "tds10", "KestrelHAK", "Old Barrel", std::nullopt},
        NameCase{"DottedHakNameAndEmptyPlaceablePass", "tds10", "my.v2", "", std::nullopt},
        NameCase{"EmptyPrefix", "", "KestrelHAK", "Barrel", "The tileset prefix \"\" is empty."},
        NameCase{"PrefixWithSlash", "a/b", "KestrelHAK", "Barrel", "The tileset prefix \"a/b\" holds a path separator."},
        NameCase{"PrefixWithBackslash", "a\\b", "KestrelHAK", "Barrel", "The tileset prefix \"a\\b\" holds a path separator."},
        NameCase{"PrefixOfTwoDots", "..", "KestrelHAK", "Barrel", "The tileset prefix \"..\" holds \"..\"."},
        NameCase{"PrefixWithDot", "t.s", "KestrelHAK", "Barrel", "The tileset prefix \"t.s\" holds a dot."},
        NameCase{"EmptyHakName", "tds10", "", "Barrel", "The HAK name \"\" is empty."},
        NameCase{"HakNameWithPathSeparator", "tds10", "../up", "Barrel", "The HAK name \"../up\" holds a path separator."},
        NameCase{"HakNameWithTwoDots", "tds10", "up..", "Barrel", "The HAK name \"up..\" holds \"..\"."},
        NameCase{"HakNameOfOneDot", "tds10", ".", "Barrel",
                 "The HAK name \".\" starts with a dot, which would make a hidden file."},
        NameCase{"HiddenHakName", "tds10", ".hidden", "Barrel",
                 "The HAK name \".hidden\" starts with a dot, which would make a hidden file."},
        NameCase{"HakNameOfDotsOnly", "tds10", "...", "Barrel", "The HAK name \"...\" holds \"..\"."},
        NameCase{"HakNameWithNul", "tds10", std::string("a\0b", 3), "Barrel", "The HAK name \"a\\x00b\" holds a control character."},
        NameCase{"HakNameWithTab", "tds10", "a\tb", "Barrel", "The HAK name \"a\\x09b\" holds a control character."},
        NameCase{"PlaceableWithDoubleQuote", "tds10", "KestrelHAK", "Big \"Barrel\"",
                 "The placeable name \"Big \"Barrel\"\" holds a double quote."},
        NameCase{"PlaceableWithLineEnd", "tds10", "KestrelHAK", "Barrel\r\n", "The placeable name \"Barrel\\x0D\\x0A\" holds a control character."},
        // The prefix is also the model field of the table rows.
        NameCase{"PrefixWithSpace", "a b", "KestrelHAK", "Barrel", "The tileset prefix \"a b\" holds a space."},
        NameCase{"PrefixWithDoubleQuote", "a\"b", "KestrelHAK", "Barrel", "The tileset prefix \"a\"b\" holds a double quote."},
        // A tile name is a line of the tileset file.
        NameCase{"TileNameWithLineEnd", "tds10", "KestrelHAK", "Barrel", "The tile name \"Hut\\x0D\\x0A[TILE0]\" holds a control character.",
                 "Hut\r\n[TILE0]"}),
    test::CaseName());

// <prefix>_<tile>_<cell> must fit the 16 characters of a resource name: a
// longer one would be cut to the name of another cell of the tile.
TEST(CellModelNames, TooLongForAResourceNameAreRefusedWithTheLimit) {
  struct Row {
    const char* what;
    std::string prefix;
    int tiles;
    int columns, rows;  // of the last tile
    std::optional<std::string> problem;
  };
  const Row rows[] = {
      {"ten thousand tiles, the last of 10 000 cells: 16 characters", "smp01", 10000, 100, 100, std::nullopt},
      {"ten thousand and one tiles, the last of 10 100 cells", "smp01", 10001, 100, 101,
       "The cell models of tile 10000 would have names longer than 16 characters (smp01_10000_10099), which would "
       "be cut to names of other cells. With the prefix \"smp01\" and 10001 tiles, a tile may have at most 10000 "
       "cells; tile 10000 has 10100."},
      {"a shorter prefix makes room", "s", 10001, 100, 101, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Project project;
    project.prefix = row.prefix;
    project.hakName = "KestrelHAK";
    // Only the last tile has a grid: the numbers of the others are shorter.
    project.tiles.resize(static_cast<std::size_t>(row.tiles));
    for (auto& tile : project.tiles) tile = std::make_unique<Tile>();
    project.tiles.back()->columns = row.columns;
    project.tiles.back()->rows = row.rows;
    EXPECT_EQ(ProjectNameProblem(project), row.problem);
  }
}

// What the HAK would hold is checked as the game reads it: a name cut to 16
// characters, in any case, per type.
TEST(ResourceNameClash, FilesBecomingOneResourceAreNamedBoth) {
  struct Row {
    const char* what;
    std::vector<std::string> files;
    std::optional<std::string> clash;
  };
  const Row rows[] = {
      {"distinct names, and one name of two types", {"smp01_999_10.mdl", "smp01_999_10.wok", "smp01_999_1.mdl"},
       std::nullopt},
      {"cut to 16 characters", {"smp01_1000000_10.mdl", "smp01_1000000_100.mdl"},
       "The files smp01_1000000_10.mdl and smp01_1000000_100.mdl would both be the resource smp01_1000000_10.mdl in "
       "the HAK (a resource name has at most 16 characters, in any case), and the game would read one of them for "
       "both."},
      {"differing in case", {"Grass.tga", "grass.tga"},
       "The files Grass.tga and grass.tga would both be the resource grass.tga in the HAK (a resource name has at "
       "most 16 characters, in any case), and the game would read one of them for both."},
      {"files the HAK does not take", {"notes.txt", "NOTES.txt", ".hidden.mdl"}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::TempFolder dir{"clash"};
    Result<StagedFiles> files = StagedFiles::Create(dir.Path());
    ASSERT_TRUE(files);
    for (const std::string& name : row.files) ASSERT_TRUE(files->Write(name, std::string_view("x")));
    EXPECT_EQ(ResourceNameClash(*files, TextureMemo()), row.clash);
  }
}

}  // namespace
}  // namespace kn
