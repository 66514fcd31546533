#include "package/ResourceNames.h"

#include <gtest/gtest.h>

#include "project/Project.h"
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

}  // namespace
}  // namespace kn
