#include "ui/edit/TextureSets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsres/ResourceArchive.h"
#include "support/CaseName.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

std::unique_ptr<ResourceArchive> ArchiveOf(const std::vector<std::string>& paths) {
  ArchiveBuilder builder;
  for (const std::string& path : paths)
    builder.AddFile(path, std::string_view("raw"));
  return OpenArchiveFromMemory(builder.Bytes());
}

struct SetsCase {
  const char* what;
  const char* textureName;
  std::vector<std::string> files;  // in stored order
  std::vector<std::string> offered;
};

class ListTextureSetsTable : public testing::TestWithParam<SetsCase> {};

TEST_P(ListTextureSetsTable, OffersTheSetsTheArchiveHoldsTheTextureIn) {
  const SetsCase& c = GetParam();
  const std::unique_ptr<ResourceArchive> terrain = ArchiveOf(c.files);
  EXPECT_EQ(ListTextureSets(c.textureName, *terrain, ".raw"), c.offered);
}

INSTANTIATE_TEST_SUITE_P(
    TextureSets, ListTextureSetsTable,
    testing::Values(
        // The pattern is "_floor.raw": every set of the texture matches, not only the node's own.
        SetsCase{"EverySetOfTheTextureInStoredOrder",
                 "b_t_grs01_floor",
                 {"bitmaps/b_t_grs01_floor.raw", "bitmaps/b_t_snw02_floor.raw", "bitmaps/b_t_grs01_wall.raw",
                  "bitmaps/b_t_drt03_floor.raw"},
                 {"grs01", "snw02", "drt03"}},
        // The node's own set missing from the archive does not stop the others.
        SetsCase{"OwnSetMissing", "b_t_grs01_floor", {"b_t_snw02_floor.raw"}, {"snw02"}},
        SetsCase{"NoUnderscoreFromTheFifthCharacterOffersNothing",
                 "b_t_grs01",
                 {"b_t_grs01.raw", "b_t_grs01_floor.raw"},
                 {}},
        // Four characters are skipped, whatever they are.
        SetsCase{"FirstFourCharactersSkipped", "b_t_grs01_floor", {"ab_cdef_floor.raw", "abcdefgh_floor.raw"},
                 {"def", "efgh"}},
        // The window holds 20 characters: 19 before the '_' fit, 20 do not.
        SetsCase{"TwentyCharacterWindow",
                 "b_t_grs01_floor",
                 {"b_t_abcdefghijklmnopqrst_floor.raw", "b_t_abcdefghijklmnopqrs_floor.raw"},
                 {"abcdefghijklmnopqrs"}},
        SetsCase{"CutAtTheFirstUnderscore", "b_t_grs01_floor", {"b_t_grs01_x_floor.raw"}, {"grs01"}},
        SetsCase{"DuplicatesIgnoringCase",
                 "b_t_grs01_floor",
                 {"a/b_t_grs01_floor.raw", "b/b_t_GRS01_floor.raw", "b/b_t_Snw02_floor.raw", "c/b_t_snw02_floor.raw"},
                 {"grs01", "Snw02"}},
        // The archive's names are compared as stored.
        SetsCase{"PatternIsCaseSensitive", "b_t_grs01_floor", {"b_t_grs01_FLOOR.raw"}, {}},
        // Depth first: a directory's files and subdirectories in the order they are stored.
        SetsCase{"DepthFirstStoredOrderUnsorted",
                 "b_t_grs01_floor",
                 {"z/inner/b_t_ccc01_floor.raw", "z/b_t_bbb01_floor.raw", "a/b_t_aaa01_floor.raw",
                  "z/inner/deeper/b_t_ddd01_floor.raw"},
                 {"ccc01", "ddd01", "bbb01", "aaa01"}}),
    test::CaseName());

TEST(ListTextureSets, AppendingForASecondTextureKeepsTheListFreeOfRepeats) {
  const std::unique_ptr<ResourceArchive> terrain =
      ArchiveOf({"b_t_grs01_floor.raw", "b_t_snw02_wall.raw", "b_t_grs01_wall.raw", "b_t_drt03_wall.raw"});
  std::vector<std::string> list;
  ListTextureSets("b_t_grs01_floor", terrain->Root(), ".raw", list);
  ListTextureSets("b_t_GRS01_wall", terrain->Root(), ".raw", list);
  EXPECT_EQ(list, (std::vector<std::string>{"grs01", "snw02", "drt03"}));
}

TEST(PreselectedTextureSet, FirstEntryBeginningWithTheNodesSetElseTheFirst) {
  const std::vector<std::string> sets{"grs01", "snw02", "snw02b", "abcdefghijklm"};
  EXPECT_EQ(PreselectedTextureSet(sets, "snw02"), 1u);
  EXPECT_EQ(PreselectedTextureSet(sets, "SNW"), 1u);
  EXPECT_EQ(PreselectedTextureSet(sets, "snw02b"), 2u);
  EXPECT_EQ(PreselectedTextureSet(sets, "drt03"), 0u);
  EXPECT_EQ(PreselectedTextureSet(sets, ""), 0u);
  // A long entry, chosen and cut to the set's length, is found again.
  EXPECT_EQ(PreselectedTextureSet(sets, ChosenTextureSet("abcdefghijklm")), 3u);
  EXPECT_EQ(PreselectedTextureSet({}, "grs01"), std::nullopt);
}

TEST(ChosenTextureSet, CutToNineCharacters) {
  EXPECT_EQ(ChosenTextureSet("abcdefghijklmnopqrs"), "abcdefghi");
  EXPECT_EQ(ChosenTextureSet("abcdefghi"), "abcdefghi");
  EXPECT_EQ(ChosenTextureSet("grs01"), "grs01");
}

}  // namespace
}  // namespace kn
