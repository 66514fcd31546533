#include "package/PlaceablesTable.h"

#include <gtest/gtest.h>

#include "project/Project.h"

namespace kn {
namespace {

Project BarrelAndCrate() {
  Project project;
  for (const char* name : {"Barrel", "Crate"}) project.placeables.emplace_back(std::make_unique<Placeable>())->name = name;
  return project;
}

const std::string kBase = "2DA V2.0\r\n\r\n    LABEL MODELNAME\r\n0   Armoire PLC_A01\r\n";
const std::string kRows =
    "201 \"_Barrel\" **** tds10_i0 **** **** **** **** 18 1 0 ****\r\n"
    "202 \"_Crate\" **** tds10_i1 **** **** **** **** 18 1 0 ****\r\n";

TEST(PlaceablesTable, AppendsOneRowPerPlaceableToTheBase) {
  EXPECT_EQ(PlaceablesTable(kBase, BarrelAndCrate()), kBase + kRows);
}

// Without a line end the base's last row would swallow the first appended one.
TEST(PlaceablesTable, BaseWithoutFinalLineEndGetsOne) {
  std::string base = kBase.substr(0, kBase.size() - 2);
  EXPECT_EQ(PlaceablesTable(base, BarrelAndCrate()), base + "\r\n" + kRows);
  // Nothing to append: the base stays as it is.
  EXPECT_EQ(PlaceablesTable(base, Project{}), base);
}

// The appended rows alone are no valid 2DA.
TEST(PlaceablesTable, NoTableWithoutABase) {
  EXPECT_EQ(PlaceablesTable(std::nullopt, BarrelAndCrate()), std::nullopt);
  EXPECT_EQ(PlaceablesTable("", BarrelAndCrate()), std::nullopt);
}

}  // namespace
}  // namespace kn
